#include "Model/LibraryModel.h"
#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/ModalAnswers.h"
#include "Support/TypedKeys.h"
#include "UI/Access/ModalOnTop.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/SessionListView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Storage/StoragePolicySettingsView.h"
#include "UI/Storage/StorageSettingsView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

// Whatever closes gives the keyboard back: after a folder chooser is
// answered with Return (a folder chosen) or Escape, a window of Tandrel is
// the active one again, as the accessibility bus tells a screen reader, and
// the focus is on the control that opened the chooser, named, or on the
// nearest named control of that window when the answer disabled it.
namespace {

using namespace tandrel::test;

class FocusComesBackX11Test;

struct Chooser
{
    const char *tag;
    const char *what;
    // Shows the control that opens the chooser, with the focus on it.
    std::function<QWidget *(FocusComesBackX11Test &)> opener;
    // From the opener to the chooser, as a person types it.
    std::function<void(QWidget *)> open;
};

struct Row
{
    Chooser chooser;
    const char *answer;
    // The keys go through a screen reader listening for them, as Orca does.
    bool throughAReader = false;
};

void PrintTo(const Row &row, std::ostream *out)
{
    *out << row.chooser.what << " answered with " << row.answer
         << (row.throughAReader ? " under a reader" : "");
}

// With a screen reader listening for keys, Qt's accessibility bridge takes
// each key a window gets, asks the reader over the bus, and gives the window
// a copy once the reader lets it pass: no longer spontaneous, and after the
// original went past no filter behind the bridge. In Tandrel the bridge
// connects once the bus answers, after the shell's filters are in, so it
// takes every key first; in this process it connected before them. This
// filter, installed last, runs first and does what the bridge does.
class KeysThroughAReader : public QObject
{
public:
    KeysThroughAReader() { qApp->installEventFilter(this); }
    ~KeysThroughAReader() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        if ((type != QEvent::KeyPress && type != QEvent::KeyRelease) || !event->spontaneous()
            || !watched->isWindowType())
            return false;
        const auto *key = static_cast<const QKeyEvent *>(event);
        QCoreApplication::postEvent(watched,
            new QKeyEvent(type, key->key(), key->modifiers(), key->nativeScanCode(), key->nativeVirtualKey(),
                key->nativeModifiers(), key->text(), key->isAutoRepeat(), quint16(key->count())));
        return true;
    }
};

class FocusComesBackX11Test : public ActiveShellTest, public ::testing::WithParamInterface<Row>
{
public:
    // The settings tab that holds a widget of this kind, shown and active.
    template <typename Pane> Pane *settingsPane()
    {
        app.shell.openSettings();
        TandrelSettingsView *settings = app.shell.settingsWindow();
        EXPECT_TRUE(waitUntil([&] { return settings && settings->isActiveWindow(); }, 15000));
        Pane *pane = nullptr;
        EXPECT_TRUE(waitUntil([&] { return (pane = settings->findChild<Pane *>()) != nullptr; }, 15000));
        if (!pane)
            return nullptr;
        for (int index = 0; index < settings->tabs()->count(); ++index) {
            if (settings->tabs()->widget(index)->isAncestorOf(pane)
                || settings->tabs()->widget(index) == pane)
                settings->tabs()->setCurrentIndex(index);
        }
        EXPECT_TRUE(waitUntil([&] { return pane->isVisible(); }, 15000));
        return pane;
    }

    StorageSettingsView *storageWithASelectedRecording()
    {
        writeSOPRecording(QStringLiteral("20261212-201500-5a6b7c8d"),
            sopWithSteps(QStringLiteral("Refund an order"), { QStringLiteral("Open the order") }));
        app.browser->library()->reload();
        auto *pane = settingsPane<StorageSettingsView>();
        if (!pane)
            return nullptr;
        EXPECT_TRUE(waitUntil([&] { return !pane->scanning() && !pane->recordings().isEmpty(); }, 20000));
        pane->toggleSelectFinished();
        return pane;
    }

    LibraryBrowser *browser() { return app.browser; }

    // Where a chosen folder is: outside the library, empty.
    QTemporaryDir destination;

    static QWidget *focused(QWidget *control)
    {
        control->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(waitUntil([&] { return control->hasFocus() && control->isActiveWindow(); }, 15000));
        return control;
    }
};

QString nameOf(QWidget *widget)
{
    QAccessibleInterface *accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return accessible ? accessible->text(QAccessible::Name) : QString();
}

void press(QWidget *)
{
    pressKeys({ QStringLiteral("space") });
}

// Space opens the button's menu; Down moves to the command, Return chooses it.
// The menu runs a loop of its own inside the key's handling, so the keys
// are pressed from a timer, which fires inside that loop.
void choose(const QString &command)
{
    bool chosen = false;
    QTimer driver;
    driver.setInterval(50);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        driver.stop();
        for (int step = 0; step < 12 && menu->isVisible(); ++step) {
            QAction *at = menu->activeAction();
            if (at && at->text().remove(QLatin1Char('&')) == QString(command).remove(QLatin1Char('&'))) {
                chosen = pressKeys({ QStringLiteral("Return") });
                return;
            }
            pressKeys({ QStringLiteral("Down") });
            EXPECT_TRUE(waitUntil([&] { return menu->activeAction() != at; }, 2000))
                << "Down moved the menu's current item";
        }
        // Not there: the menu is closed so the test goes on, and fails.
        menu->close();
    });
    driver.start();
    pressKeys({ QStringLiteral("space") });
    EXPECT_TRUE(waitUntil([&] { return chosen; }, 20000)) << "no menu item " << command.toStdString();
}

const Chooser choosers[] = {
    { "NewProject", "the sidebar's New Project",
        [](FocusComesBackX11Test &test) -> QWidget * {
            QPushButton *button = test.browser()->sidebar()->newProjectButton();
            EXPECT_TRUE(waitUntil([&] { return button && button->isVisible(); }, 15000));
            return button ? FocusComesBackX11Test::focused(button) : nullptr;
        },
        press },
    { "ChooseFolder", "Storage Rules › Choose Folder…",
        [](FocusComesBackX11Test &test) -> QWidget * {
            auto *rules = test.settingsPane<StoragePolicySettingsView>();
            return rules ? FocusComesBackX11Test::focused(rules->chooseFolderButton()) : nullptr;
        },
        press },
    { "OffloadSelected", "Storage › Offload Selected…",
        [](FocusComesBackX11Test &test) -> QWidget * {
            StorageSettingsView *storage = test.storageWithASelectedRecording();
            return storage ? FocusComesBackX11Test::focused(storage->offloadButton()) : nullptr;
        },
        press },
    { "ExportComplete", "Storage › Export Selected… › Complete Recordings…",
        [](FocusComesBackX11Test &test) -> QWidget * {
            StorageSettingsView *storage = test.storageWithASelectedRecording();
            if (!storage)
                return nullptr;
            for (auto *button : storage->findChildren<QToolButton *>()) {
                if (button->text() == QStringLiteral("Export Selected…"))
                    return FocusComesBackX11Test::focused(button);
            }
            return nullptr;
        },
        [](QWidget *) { choose(QStringLiteral("Complete Recordings…")); } },
};

TEST_P(FocusComesBackX11Test, TheKeyboardIsBackInTheWindowAfterTheChooser)
{
    const Row &row = GetParam();
    std::unique_ptr<KeysThroughAReader> reader;
    if (row.throughAReader)
        reader = std::make_unique<KeysThroughAReader>();
    QWidget *opener = row.chooser.opener(*this);
    ASSERT_NE(opener, nullptr);
    ASSERT_TRUE(opener->isEnabled()) << nameOf(opener).toStdString();
    QWidget *window = opener->window();
    QString answered;

    {
        // The chooser and whatever its answer brings up (a confirmation, a
        // notice) answered with the same key.
        // A folder chosen is an empty one of the test's own, its path put
        // where the chooser takes a name, then the key pressed there.
        const QString key = QString::fromLatin1(row.answer);
        ModalAnswers answers([](QWidget *) { return true; },
            [this, key](QWidget *dialog) {
                auto *files = dialog->findChild<QFileDialog *>();
                auto *name = files ? files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
                if (name && key == QStringLiteral("Return")) {
                    name->setFocus(Qt::TabFocusReason);
                    EXPECT_TRUE(waitUntil([&] { return name->hasFocus(); }, 5000))
                        << "the file name field took the focus";
                    // Set rather than typed: the completer's list would take the Return.
                    name->setText(destination.path());
                }
                pressKeys({ key });
            });
        row.chooser.open(opener);
        EXPECT_TRUE(waitUntil([&] { return !answers.answered().isEmpty(); }, 20000)) << "no chooser came up";
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 30000));
        EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join('\n').toStdString();
        answered = answers.answered().join(QStringLiteral(" | "));
    }
    SCOPED_TRACE("answered: " + answered.toStdString());

    // As a screen reader hears it: a window of Tandrel active, a named control focused in it.
    QString activeWindow, focus;
    const bool back = waitUntil(
        [&] {
            const auto nodes = readAccessibleTree(QCoreApplication::applicationPid());
            activeWindow.clear();
            focus.clear();
            for (const AccessibleNode &node : nodes.value_or(QList<AccessibleNode>())) {
                if (node.depth == 1 && node.has(QStringLiteral("active")))
                    activeWindow = node.role + QStringLiteral(":") + node.name;
                if (node.has(QStringLiteral("focused")) && node.depth > 1)
                    focus = node.role + QStringLiteral(":") + node.name;
            }
            return !activeWindow.isEmpty() && !focus.isEmpty() && !focus.endsWith(QLatin1Char(':'));
        },
        20000);
    EXPECT_TRUE(back) << "active window: \"" << activeWindow.toStdString() << "\", focus: \""
                      << focus.toStdString() << "\"";
    EXPECT_EQ(QApplication::activeWindow(), window)
        << "active: "
        << (QApplication::activeWindow() ? QApplication::activeWindow()->windowTitle().toStdString() : "none")
        << (qobject_cast<QMessageBox *>(QApplication::activeWindow())
                   ? ": " + qobject_cast<QMessageBox *>(QApplication::activeWindow())->text().toStdString()
                   : "");
    // The answer's work (a transfer) may still run with the opener disabled: its end is waited for.
    // where the focus lands is compared just below, with its name.
    (void)waitUntil([&] { return QApplication::focusWidget() == opener; }, 15000);
    QWidget *now = QApplication::focusWidget();
    if (opener->isVisible() && opener->isEnabled())
        EXPECT_EQ(now, opener) << "the focus is on " << nameOf(now).toStdString();
    else
        EXPECT_TRUE(now && now->window() == window && !nameOf(now).isEmpty())
            << "the focus is on " << nameOf(now).toStdString();

    // And the keys work there: Escape closes the window, as it does any but the main one.
    if (window != app.window) {
        ASSERT_TRUE(pressKeys({ QStringLiteral("Escape") }));
        EXPECT_TRUE(waitUntil([&] { return !window->isVisible(); }, 10000));
    }
}

// The dialog's answer starts work that disables the control which opened it,
// before its window has the keyboard back; Qt passes the window's focus along
// its chain meanwhile. Work that is over (at once, or a moment later, before
// or after the window is active again) gives the control back its focus; a
// control the answer focused on purpose keeps it.
struct WorkRow
{
    const char *tag;
    // Milliseconds from the answer to the end of the work; -1 while still handling the answer.
    int workEndsAfter;
    // The answer puts the focus on another control itself.
    bool answerFocusesOther;
};

void PrintTo(const WorkRow &row, std::ostream *out)
{
    *out << row.tag;
}

class FocusComesBackAfterWorkX11Test : public ActiveShellTest, public ::testing::WithParamInterface<WorkRow>
{
};

TEST_P(FocusComesBackAfterWorkX11Test, TheOpenerHasTheFocusOnceTheWorkIsOver)
{
    const WorkRow &row = GetParam();
    ModalOnTop::installEverywhere();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Transfers"));
    auto *layout = new QVBoxLayout(&window);
    auto *opener = new QPushButton(QStringLiteral("Offload…"), &window);
    auto *other = new QPushButton(QStringLiteral("Refresh"), &window);
    layout->addWidget(opener);
    layout->addWidget(other);
    // The one the answer may choose: not the one Qt's chain passes the focus to.
    auto *chosen = new QPushButton(QStringLiteral("Show Folder"), &window);
    layout->addWidget(chosen);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 10000));
    opener->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return opener->hasFocus(); }, 10000));

    QDialog dialog(&window);
    dialog.setWindowTitle(QStringLiteral("Offload"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    (new QVBoxLayout(&dialog))->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(&dialog, &QDialog::accepted, &window, [&] {
        // Work started by the answer disables its opener.
        opener->setEnabled(false);
        if (row.answerFocusesOther)
            chosen->setFocus(Qt::OtherFocusReason);
        if (row.workEndsAfter < 0)
            opener->setEnabled(true);
        else
            // clock: work that ends a while after the answer, the case under test
            QTimer::singleShot(row.workEndsAfter, opener, [opener] { opener->setEnabled(true); });
    });
    QObject::connect(opener, &QPushButton::clicked, &dialog, &QDialog::open);
    ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    ASSERT_TRUE(waitUntil([&] { return dialog.isActiveWindow(); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("Return") }));

    QWidget *wanted = row.answerFocusesOther ? chosen : static_cast<QWidget *>(opener);
    EXPECT_TRUE(waitUntil(
        [&] {
            return window.isActiveWindow() && opener->isEnabled() && QApplication::focusWidget() == wanted;
        },
        15000))
        << "active: " << (QApplication::activeWindow() ? "a window" : "none") << ", focus on "
        << nameOf(QApplication::focusWidget()).toStdString();
    // Settled: nothing moves it on afterwards.
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_EQ(QApplication::focusWidget(), wanted) << nameOf(QApplication::focusWidget()).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Work, FocusComesBackAfterWorkX11Test,
    ::testing::Values(WorkRow { "OverAtOnce", -1, false }, WorkRow { "OverSoon", 0, false },
        WorkRow { "OverLater", 300, false }, WorkRow { "AnswerFocusedAnother", -1, true }),
    [](const ::testing::TestParamInfo<WorkRow> &info) { return std::string(info.param.tag); });

INSTANTIATE_TEST_SUITE_P(Choosers, FocusComesBackX11Test,
    ::testing::Values(Row { choosers[0], "Escape" }, Row { choosers[1], "Return" },
        Row { choosers[1], "Escape" }, Row { choosers[2], "Return" }, Row { choosers[2], "Escape" },
        Row { choosers[3], "Return" }, Row { choosers[3], "Escape" }, Row { choosers[0], "Escape", true },
        Row { choosers[0], "Return", true }, Row { choosers[1], "Return", true },
        Row { choosers[2], "Return", true }),
    [](const ::testing::TestParamInfo<Row> &info) {
        return std::string(info.param.chooser.tag) + info.param.answer
            + (info.param.throughAReader ? "UnderAReader" : "");
    });

} // namespace
