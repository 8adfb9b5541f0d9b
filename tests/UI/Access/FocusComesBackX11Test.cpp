#include "Model/LibraryModel.h"
#include "Storage/RecordingArchiveNames.h"
#include "Storage/RecordingFixture.h"
#include "Storage/RecordingTransferModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "Support/FinishedRecordings.h"
#include "Support/ModalAnswers.h"
#include "Support/OwnCondition.h"
#include "Support/TypedKeys.h"
#include "UI/Access/ModalOnTop.h"
#include "UI/Access/TransferDrive.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/SessionListView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Storage/RecordingArchiveActions.h"
#include "UI/Storage/RecordingTransferStatus.h"
#include "UI/Storage/StoragePolicySettingsView.h"
#include "UI/Storage/StorageSettingsView.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFile>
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
#include <QTreeView>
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
class SettingsPanesShell;

struct Chooser
{
    const char *tag;
    const char *what;
    // Shows the control that opens the chooser, with the focus on it.
    std::function<QWidget *(SettingsPanesShell &)> opener;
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

// Settings' panes with the keys on their controls, and a folder for choosers.
class SettingsPanesShell : public ActiveShellTest
{
public:
    // A recording of the library chosen, its own screen shown and active.
    SOPDetailView *shownOnItsScreen(const Session &session)
    {
        LibraryModel *library = app.browser->library();
        SOPDetailView *screen = nullptr;
        EXPECT_TRUE(waitUntil([&] { return library->navigate(LibrarySelection::session(session.id)); }));
        EXPECT_TRUE(waitUntil(
            [&] {
                screen = qobject_cast<SOPDetailView *>(app.browser->detail()->currentScreen());
                return screen && screen->isVisible() && screen->isActiveWindow()
                    && screen->archiveActions()->session()
                    && screen->archiveActions()->session()->id == session.id;
            },
            20000));
        return screen;
    }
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

class FocusComesBackX11Test : public SettingsPanesShell, public ::testing::WithParamInterface<Row>
{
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
        [](SettingsPanesShell &test) -> QWidget * {
            QPushButton *button = test.browser()->sidebar()->newProjectButton();
            EXPECT_TRUE(waitUntil([&] { return button && button->isVisible(); }, 15000));
            return button ? SettingsPanesShell::focused(button) : nullptr;
        },
        press },
    { "ChooseFolder", "Storage Rules › Choose Folder…",
        [](SettingsPanesShell &test) -> QWidget * {
            auto *rules = test.settingsPane<StoragePolicySettingsView>();
            return rules ? SettingsPanesShell::focused(rules->chooseFolderButton()) : nullptr;
        },
        press },
    { "OffloadSelected", "Storage › Offload Selected…",
        [](SettingsPanesShell &test) -> QWidget * {
            StorageSettingsView *storage = test.storageWithASelectedRecording();
            return storage ? SettingsPanesShell::focused(storage->offloadButton()) : nullptr;
        },
        press },
    { "ExportComplete", "Storage › Export Selected… › Complete Recordings…",
        [](SettingsPanesShell &test) -> QWidget * {
            StorageSettingsView *storage = test.storageWithASelectedRecording();
            if (!storage)
                return nullptr;
            for (auto *button : storage->findChildren<QToolButton *>()) {
                if (button->text() == QStringLiteral("Export Selected…"))
                    return SettingsPanesShell::focused(button);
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
    const bool landed = waitUntil([&] { return QApplication::focusWidget() == opener; }, 15000);
    QWidget *now = QApplication::focusWidget();
    if (opener->isVisible() && opener->isEnabled())
        EXPECT_TRUE(landed) << "the focus is on " << nameOf(now).toStdString();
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
    ASSERT_TRUE(tandrel::test::waitUntilActive(&window, 10000));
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

// When a transfer started by keys is over, the keys are where the person
// left them: on the control that started it while it can still be pressed,
// else on the control beside it in the same window (an offload over makes
// Restore the next thing to do; a restore over, Offload), never rows away or
// in another window. A transfer cancelled by Tab to its Cancel and Space
// gives them back to the control that started it.
struct WorkEnd
{
    const char *tag;
    TransferOperation operation;
    bool cancelled;
    // The accessible name of the control the keys land on.
    const char *landsOn;
    // Started from the recording's own screen (its Export menu), not Settings › Storage.
    bool onItsScreen = false;
};

void PrintTo(const WorkEnd &row, std::ostream *out)
{
    *out << row.tag;
}

class FocusComesBackWhenTheWorkEndsX11Test : public SettingsPanesShell,
                                             public ::testing::WithParamInterface<WorkEnd>
{
protected:
    TransferDrive drive;
};

TEST_P(FocusComesBackWhenTheWorkEndsX11Test, TheKeysStayWhereThePersonLeftThemOrBesideIt)
{
    const WorkEnd &row = GetParam();
    // A cancelled one copies enough that Tab and Space reach Cancel while it runs.
    constexpr qint64 big = 256LL * 1024 * 1024;
    if (!drive.mount(row.cancelled ? 4 * big : 64 * 1024 * 1024))
        TANDREL_CONDITION_NOT_MADE(TransferDrive::refused);
    const Session session
        = makeRecording(QStringLiteral("20261212-201500-5a6b7c8d"), QStringLiteral("Refund an order"));
    if (row.cancelled) {
        // Sparse: quick to make, as long as any other to copy and verify.
        QFile video(session.folder + QStringLiteral("/video/walkthrough.mov"));
        ASSERT_TRUE(video.open(QIODevice::ReadWrite) && video.resize(big));
    }
    LibraryModel *library = app.browser->library();
    library->reload();
    RecordingTransferModel &transfer = RecordingTransferModel::shared();
    if (row.operation == TransferOperation::restore) {
        // Offloaded earlier.
        ASSERT_TRUE(transfer.run(
            TransferOperation::offload, { session }, drive.path(), library, false, std::nullopt, {}));
        ASSERT_TRUE(waitUntil([&] { return !transfer.isBusy(); }, 60000));
        ASSERT_TRUE(RecordingArchiveNames::hasReceipt(session.folder)) << transfer.status().toStdString();
        library->reload();
    }
    QWidget *opener = nullptr;
    QPushButton *cancel = nullptr;
    StorageSettingsView *pane = nullptr;
    if (row.onItsScreen) {
        ASSERT_TRUE(waitUntil([&] { return library->navigate(LibrarySelection::session(session.id)); }));
        SOPDetailView *screen = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                screen = qobject_cast<SOPDetailView *>(app.browser->detail()->currentScreen());
                return screen && screen->isVisible() && screen->isActiveWindow()
                    && screen->archiveActions()->exportButton()->isEnabled();
            },
            20000));
        opener = screen->archiveActions()->exportButton();
        cancel = screen->archiveActions()->statusRow()->cancelButton();
    } else {
        pane = settingsPane<StorageSettingsView>();
        ASSERT_NE(pane, nullptr);
        ASSERT_TRUE(waitUntil([&] { return !pane->scanning() && !pane->recordings().isEmpty(); }, 20000));
        pane->setSelected(session.id, true);
        opener = pane->exportButton();
        if (row.operation == TransferOperation::offload)
            opener = pane->offloadButton();
        else if (row.operation == TransferOperation::restore)
            opener = pane->restoreButton();
        cancel = pane->findChild<RecordingTransferStatus *>()->cancelButton();
    }
    ASSERT_TRUE(waitUntil([&] { return opener->isEnabled(); }, 10000));
    focused(opener);
    QWidget *settings = opener->window();

    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));
    const int outcomes = transfer.outcomes();
    const QString folder = drive.path();
    ModalAnswers answers([](QWidget *) { return true; },
        [folder](QWidget *dialog) {
            auto *files = dialog->findChild<QFileDialog *>();
            auto *name = files ? files->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")) : nullptr;
            if (name) {
                name->setFocus(Qt::TabFocusReason);
                EXPECT_TRUE(waitUntil([&] { return name->hasFocus(); }, 5000));
                name->setText(folder);
            }
            pressKeys({ QStringLiteral("Return") });
        });
    if (row.onItsScreen) {
        choose(row.operation == TransferOperation::complete   ? QStringLiteral("Export Complete Recording…")
                : row.operation == TransferOperation::offload ? QStringLiteral("Offload && Free Space…")
                                                              : QStringLiteral("Restore Recording"));
    } else if (row.operation == TransferOperation::complete) {
        choose(QStringLiteral("Complete Recordings…"));
    } else {
        press(opener);
    }
    ASSERT_TRUE(waitUntil([&] { return transfer.isBusy() || transfer.outcomes() > outcomes; }, 30000));
    // From here on, the chooser gone, every focus is in Settings.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 30000));
    ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));
    qsizetype mark = listener.events().size();
    if (row.cancelled) {
        ASSERT_TRUE(waitUntil([&] { return settings->isActiveWindow() && cancel->isVisible(); }, 20000))
            << "busy: " << transfer.isBusy();
        int tabs = 0;
        for (; tabs < 40 && !cancel->hasFocus() && transfer.isBusy(); ++tabs) {
            QWidget *before = QApplication::focusWidget();
            ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
            EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before; }, 5000));
        }
        ASSERT_TRUE(cancel->hasFocus() && transfer.isBusy())
            << "the transfer was over before Cancel was reached, " << tabs << " Tabs";
        ASSERT_TRUE(listener.catchUp(settings) || listener.catchUp(settings));
        mark = listener.events().size();
        ASSERT_TRUE(pressKeys({ QStringLiteral("space") }));
    }
    ASSERT_TRUE(waitUntil([&] { return transfer.outcomes() > outcomes && !transfer.isBusy(); }, 60000));
    if (row.cancelled)
        EXPECT_TRUE(transfer.status().startsWith(QStringLiteral("Transfer cancelled")))
            << transfer.status().toStdString();
    else
        EXPECT_FALSE(transfer.error().has_value()) << transfer.status().toStdString();

    const QString landsOn = QString::fromUtf8(row.landsOn);
    EXPECT_TRUE(waitUntil([&] { return nameOf(QApplication::focusWidget()) == landsOn; }, 10000));
    EXPECT_TRUE(waitUntil([&] { return !pane || !pane->scanning(); }, 20000));
    // The library reloaded after the work, and the sidebar rebuilt from it a turn later.
    EXPECT_TRUE(waitUntil([&] { return !library->recordingTransferInProgress(); }, 20000));
    for (int turn = 0; turn < 3; ++turn) {
        bool turned = false;
        QTimer::singleShot(0, settings, [&] { turned = true; });
        EXPECT_TRUE(waitUntil([&] { return turned; }, 10000));
    }
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    EXPECT_EQ(nameOf(QApplication::focusWidget()).toStdString(), landsOn.toStdString());
    EXPECT_EQ(QApplication::activeWindow(), settings);
    // As a screen reader follows it, from the work's start (or the press on
    // Cancel): straight there, no stop on the way (a Cancel going away, a
    // button rows down, a row of the main window's sidebar reloaded by the
    // transfer), each of which a reader speaks.
    ASSERT_TRUE(listener.heardUpToNow(settings) || listener.heardUpToNow(settings));
    const QList<AccessibleEvent> events = listener.events();
    const QStringList allowed { nameOf(opener), landsOn };
    for (qsizetype index = mark; index < events.size(); ++index) {
        const AccessibleEvent &event = events[index];
        if (event.detail1 != 1)
            continue;
        EXPECT_TRUE(allowed.contains(event.name))
            << "the keys passed " << event.role.toStdString() << " '" << event.name.toStdString() << "'";
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, FocusComesBackWhenTheWorkEndsX11Test,
    ::testing::Values(WorkEnd { "OffloadDone", TransferOperation::offload, false, "Restore Selected" },
        WorkEnd { "ExportDone", TransferOperation::complete, false, "Export Selected…" },
        WorkEnd { "RestoreDone", TransferOperation::restore, false, "Offload Selected…" },
        WorkEnd { "OffloadCancelledByKeys", TransferOperation::offload, true, "Offload Selected…" },
        WorkEnd { "ExportCancelledByKeys", TransferOperation::complete, true, "Export Selected…" },
        WorkEnd { "OffloadDoneOnItsScreen", TransferOperation::offload, false, "Export", true },
        WorkEnd { "RestoreDoneOnItsScreen", TransferOperation::restore, false, "Export", true },
        WorkEnd { "ExportCancelledByKeysOnItsScreen", TransferOperation::complete, true, "Export", true }),
    [](const ::testing::TestParamInfo<WorkEnd> &info) { return std::string(info.param.tag); });

class FocusComesBackOnlyWhereItIsX11Test : public SettingsPanesShell
{
};

// A screen reader hears a focus only where the keys are: the sidebar
// following a screen chosen while the keys are in the screens (a transfer's
// reload, Ctrl+1…4, a refusal putting the selection back) changes its
// current row without telling the reader that row has the focus.
TEST_F(FocusComesBackOnlyWhereItIsX11Test, TheSidebarFollowingTheScreensSaysNothingOfFocus)
{
    const Session first
        = makeRecording(QStringLiteral("20261212-201500-5a6b7c8d"), QStringLiteral("Refund an order"));
    const Session second
        = makeRecording(QStringLiteral("20261212-203000-6b7c8d9e"), QStringLiteral("Cancel a subscription"));
    app.browser->library()->reload();
    SOPDetailView *screen = shownOnItsScreen(first);
    ASSERT_NE(screen, nullptr);
    focused(screen->archiveActions()->exportButton());

    QStringList keysWereOn;
    const QMetaObject::Connection following = QObject::connect(
        qApp, &QApplication::focusChanged, [&](QWidget *, QWidget *now) { keysWereOn << nameOf(now); });
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(listener.catchUp(app.window) || listener.catchUp(app.window));
    ASSERT_NE(shownOnItsScreen(second), nullptr);
    ASSERT_NE(shownOnItsScreen(first), nullptr);
    for (int turn = 0; turn < 3; ++turn) {
        bool turned = false;
        QTimer::singleShot(0, app.window, [&] { turned = true; });
        ASSERT_TRUE(waitUntil([&] { return turned; }, 10000));
    }
    ASSERT_TRUE(listener.heardUpToNow(app.window) || listener.heardUpToNow(app.window));
    QObject::disconnect(following);
    ASSERT_FALSE(app.browser->sidebar()->list()->hasFocus());
    for (const AccessibleEvent &event : listener.events()) {
        if (event.detail1 != 1)
            continue;
        EXPECT_TRUE(
            keysWereOn.contains(event.name) || event.name == nameOf(screen->archiveActions()->exportButton()))
            << "a focus where the keys never were: " << event.role.toStdString() << " '"
            << event.name.toStdString() << "'; they were on " << keysWereOn.join(", ").toStdString();
    }
}

// A question whose answer opens a chooser (Offload's) hands the keys from
// the one straight to the other: a reader hears no stop on the control that
// asked on the way, which it would speak and then cut short.
struct Asked
{
    const char *tag;
    // Shows the control that asks, with the focus on it.
    std::function<QWidget *(SettingsPanesShell &)> opener;
    std::function<void(QWidget *)> open;
};

void PrintTo(const Asked &row, std::ostream *out)
{
    *out << row.tag;
}

class FocusComesBackStraightX11Test : public SettingsPanesShell, public ::testing::WithParamInterface<Asked>
{
public:
    SOPDetailView *recordingOnItsScreen()
    {
        const Session session
            = makeRecording(QStringLiteral("20261212-201500-5a6b7c8d"), QStringLiteral("Refund an order"));
        app.browser->library()->reload();
        return shownOnItsScreen(session);
    }
};

TEST_P(FocusComesBackStraightX11Test, TheKeysGoFromTheQuestionStraightIntoTheChooser)
{
    QWidget *opener = GetParam().opener(*this);
    ASSERT_NE(opener, nullptr);
    QWidget *window = opener->window();
    const QString openerName = nameOf(opener);
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(listener.catchUp(window) || listener.catchUp(window));

    // The chooser runs a loop of its own inside the Return that answers the
    // question: it is read, then cancelled, from a timer inside that loop.
    QStringList heard;
    bool chooserHeard = false;
    bool cancelled = false;
    QTimer watcher;
    watcher.setInterval(100);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        QPointer<QWidget> chooser = QApplication::activeModalWidget();
        QWidget *focus = QApplication::focusWidget();
        if (!chooser || !chooser->findChild<QFileDialog *>() || !chooser->isActiveWindow() || !focus
            || !chooser->isAncestorOf(focus))
            return;
        watcher.stop();
        chooserHeard = listener.heardUpToNow(chooser) || listener.heardUpToNow(chooser);
        for (const AccessibleEvent &event : listener.events()) {
            if (event.detail1 == 1)
                heard << event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
        }
        cancelled = pressKeys({ QStringLiteral("Escape") });
        EXPECT_TRUE(waitUntil([&] { return !chooser || !chooser->isVisible(); }, 10000));
    });

    GetParam().open(opener);
    QPointer<QMessageBox> question;
    ASSERT_TRUE(waitUntil(
        [&] {
            question = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            return question && question->isActiveWindow() && question->focusWidget();
        },
        20000));
    // Everything up to the answer has reached the reader.
    ASSERT_TRUE(listener.heardUpToNow(question) || listener.heardUpToNow(question));
    qsizetype answeredAt = 0;
    for (const AccessibleEvent &event : listener.events())
        answeredAt += event.detail1 == 1 ? 1 : 0;
    watcher.start();
    ASSERT_TRUE(pressKeys({ QStringLiteral("Return") }));
    ASSERT_TRUE(waitUntil([&] { return cancelled; }, 30000)) << "no chooser came up";
    watcher.stop();
    ASSERT_TRUE(chooserHeard);
    const QStringList afterAnswer = heard.mid(answeredAt);
    for (const QString &stop : afterAnswer)
        EXPECT_FALSE(stop.endsWith(QLatin1Char('\'') + openerName + QLatin1Char('\'')))
            << "a stop on the opener between the question and the chooser: "
            << afterAnswer.join(", ").toStdString();
    EXPECT_FALSE(afterAnswer.isEmpty()) << "nothing in the chooser was heard";

    // Cancelled, the chooser gives the keys back to the opener.
    EXPECT_TRUE(
        waitUntil([&] { return QApplication::focusWidget() == opener && opener->isActiveWindow(); }, 15000))
        << "the keys are on " << nameOf(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(!question || !question->isVisible()) << "the question is still up";
}

INSTANTIATE_TEST_SUITE_P(Questions, FocusComesBackStraightX11Test,
    ::testing::Values(Asked { "OffloadSelected",
                          [](SettingsPanesShell &test) -> QWidget * {
                              StorageSettingsView *storage = test.storageWithASelectedRecording();
                              return storage ? SettingsPanesShell::focused(storage->offloadButton())
                                             : nullptr;
                          },
                          press },
        Asked { "OffloadOnItsScreen",
            [](SettingsPanesShell &test) -> QWidget * {
                SOPDetailView *screen
                    = static_cast<FocusComesBackStraightX11Test &>(test).recordingOnItsScreen();
                return screen ? SettingsPanesShell::focused(screen->archiveActions()->exportButton())
                              : nullptr;
            },
            [](QWidget *) { choose(QStringLiteral("Offload && Free Space…")); } }),
    [](const ::testing::TestParamInfo<Asked> &info) { return std::string(info.param.tag); });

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
