#include "Library/PromptStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/FinishedRecordings.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ModalAnswers.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/RefundHelperSkill.h"
#include "Support/TypedKeys.h"
#include "UI/Access/ScreenFocus.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/UpdateWindowPresenter.h"
#include "UI/Skills/EntryFieldsForm.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/UnsavedChangesQuestion.h"
#include "UI/Storage/FileDialogFolderChooser.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QTabBar>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <ostream>

// The keys a keyboard user relies on do what they say everywhere: Ctrl+W
// closes every dialog that Escape closes, and Ctrl+1 to Ctrl+4 put the
// focus on the chosen screen's first control on a first visit, and back on
// the control the person left there on a later one, passing nothing a
// screen reader would call an unnamed element on the way.
namespace {

using namespace tandrel::test;

QString nameOf(QWidget *widget)
{
    QAccessibleInterface *accessible = widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
    return widget ? QString::fromLatin1(widget->metaObject()->className()) + QStringLiteral(" \"")
            + (accessible ? accessible->text(QAccessible::Name) : QString()) + QStringLiteral("\"")
                  : QStringLiteral("(nothing)");
}

class KeysCloseAndLandX11Test : public ActiveShellTest
{
public:
    LaunchedShell &shell() { return app; }

    // Where a person starts: the sidebar's list, with one prompt in the library.
    QAbstractItemView *sidebarFocusedWithAPrompt()
    {
        PromptStore::create(
            QStringLiteral("Code review"), QStringLiteral("# Review\n"), std::nullopt, std::nullopt);
        app.browser->library()->reload();
        QAbstractItemView *sidebar = nullptr;
        for (auto *view : app.window->sidebar()->findChildren<QAbstractItemView *>()) {
            if (view->isVisible() && !sidebar)
                sidebar = view;
        }
        if (!sidebar)
            return nullptr;
        sidebar->setFocus(Qt::MouseFocusReason);
        return waitUntil([&] { return sidebar->hasFocus(); }, 10000) ? sidebar : nullptr;
    }
};

struct Dialog
{
    const char *what;
    // Brings the dialog up; may block in the dialog's own event loop until it
    // is answered. `answered` gets the answer the dialog gave its caller.
    std::function<void(KeysCloseAndLandX11Test &, UpdateWindowPresenter &, std::function<void(int)> answered)>
        show;
};

void PrintTo(const Dialog &dialog, std::ostream *out)
{
    *out << dialog.what;
}

class KeysCloseAndLandCtrlWX11Test : public KeysCloseAndLandX11Test,
                                     public ::testing::WithParamInterface<Dialog>
{
public:
    MainWindow *window() { return app.window; }
};

TEST_P(KeysCloseAndLandCtrlWX11Test, CtrlWClosesItAsEscapeDoes)
{
    // Ctrl+W backs out as Escape does: the caller hears the same answer.
    std::map<QString, int> answerByKey;
    for (const char *key : { "Escape", "ctrl+w" }) {
        SCOPED_TRACE(key);
        UpdateWindowPresenter presenter;
        QPointer<QWidget> shown;
        bool closedByKey = false;
        ModalAnswers answers([](QWidget *) { return true; },
            [&](QWidget *dialog) {
                shown = dialog;
                pressKeys({ QString::fromLatin1(key) });
                closedByKey = waitUntil([&] { return !shown || !shown->isVisible(); }, 10000);
            });
        std::optional<int> answer;
        GetParam().show(*this, presenter, [&answer](int given) { answer = given; });
        EXPECT_TRUE(waitUntil([&] { return !answers.answered().isEmpty(); }, 20000)) << "never active";
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 20000));
        EXPECT_TRUE(closedByKey) << GetParam().what;
        EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join('\n').toStdString();
        ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }, 10000)) << "the caller heard no answer";
        answerByKey[QString::fromLatin1(key)] = *answer;
    }
    EXPECT_EQ(answerByKey[QStringLiteral("ctrl+w")], answerByKey[QStringLiteral("Escape")])
        << GetParam().what << ": Ctrl+W gave another answer than Escape";
}

INSTANTIATE_TEST_SUITE_P(Dialogs, KeysCloseAndLandCtrlWX11Test,
    ::testing::Values(Dialog { "Couldn't check for updates",
                          [](KeysCloseAndLandX11Test &, UpdateWindowPresenter &presenter,
                              std::function<void(int)> answered) {
                              presenter.runAlert(UpdateAlert { QStringLiteral("Couldn't check for updates"),
                                                     QStringLiteral("The update feed could not be read."),
                                                     { QStringLiteral("OK") }, {} },
                                  answered, {});
                          } },
        Dialog { "You have unsaved changes",
            [](KeysCloseAndLandX11Test &test, UpdateWindowPresenter &, std::function<void(int)> answered) {
                answered(
                    UnsavedChangesQuestion::ask(static_cast<KeysCloseAndLandCtrlWX11Test &>(test).window(),
                        { QStringLiteral("You have unsaved changes"), QStringLiteral("Save them first?"),
                            { QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel") } },
                        {}));
            } },
        Dialog { "a transfer's error",
            [](KeysCloseAndLandX11Test &test, UpdateWindowPresenter &, std::function<void(int)> answered) {
                QMessageBox *alert
                    = static_cast<KeysCloseAndLandCtrlWX11Test &>(test).window()->showTransferError(
                        QStringLiteral("The archive could not be written."), [] {});
                QObject::connect(alert, &QMessageBox::finished, alert, answered);
            } },
        // Its folder field, where the keys start, takes every key but Escape.
        Dialog { "the folder chooser, keys in its folder field",
            [](KeysCloseAndLandX11Test &test, UpdateWindowPresenter &, std::function<void(int)> answered) {
                FileDialogFolderChooser chooser(static_cast<KeysCloseAndLandCtrlWX11Test &>(test).window());
                const std::optional<QString> folder = chooser.chooseFolder({ QStringLiteral("Choose a folder"),
                    QStringLiteral("Where the copy goes."), QStringLiteral("Choose"), true, QDir::tempPath() });
                answered(folder ? 1 : 0);
            } }),
    [](const ::testing::TestParamInfo<Dialog> &info) {
        return std::string(info.index == 0 ? "CouldNotCheckForUpdates"
                : info.index == 1          ? "UnsavedChanges"
                : info.index == 2          ? "TransferError"
                                           : "FolderChooser");
    });

TEST_F(KeysCloseAndLandX11Test, CtrlOneToFourLandOnTheScreenThenWhereThePersonLeftIt)
{
    QAbstractItemView *sidebar = sidebarFocusedWithAPrompt();
    ASSERT_NE(sidebar, nullptr) << "no sidebar list took the keys";

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    LibraryDetailView *detail = app.browser->detail();
    QList<QWidget *> firstControls;
    for (int digit = 1; digit <= 4; ++digit) {
        SCOPED_TRACE("first visit, Ctrl+" + std::to_string(digit));
        ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+%1").arg(digit) }));
        QWidget *focus = nullptr;
        QWidget *first = nullptr;
        QWidget *screen = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                focus = QApplication::focusWidget();
                screen = detail->currentScreen();
                first = ScreenFocus::firstControl(screen);
                return focus && first && focus == first;
            },
            10000))
            << "the focus is on " << nameOf(focus).toStdString() << ", the first control is "
            << nameOf(first).toStdString();
        firstControls << focus;
        // As the keys tell it, apart from how the application chose: the stop
        // before it is not on the screen.
        ASSERT_TRUE(screen && focus && screen->isAncestorOf(focus)) << nameOf(focus).toStdString();
        ASSERT_TRUE(pressKeys({ QStringLiteral("shift+Tab") }));
        QWidget *before = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                before = QApplication::focusWidget();
                return before && before != focus;
            },
            10000));
        EXPECT_FALSE(screen->isAncestorOf(before))
            << "Shift+Tab from " << nameOf(focus).toStdString() << " stays on the screen, on "
            << nameOf(before).toStdString();
    }

    // On the prompts screen the person goes on to a later control, leaves and comes back.
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+2") }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == firstControls.at(1); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
    QWidget *left = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            left = QApplication::focusWidget();
            return left && left != firstControls.at(1);
        },
        10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+1") }));
    ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() == firstControls.at(0); }, 10000));
    QAccessibleInterface *leftAccessible = QAccessible::queryAccessibleInterface(left);
    const QString leftName = leftAccessible ? leftAccessible->text(QAccessible::Name) : QString();
    const auto heardOnLeft = [&] {
        const QList<AccessibleEvent> heard = focusEvents.events();
        return std::count_if(heard.begin(), heard.end(),
            [&](const AccessibleEvent &event) { return event.detail1 == 1 && event.name == leftName; });
    };
    // The move to it by Tab is heard before the way back is measured.
    ASSERT_TRUE(waitUntil([&] { return heardOnLeft() > 0; }, 10000)) << focusEvents.describe().toStdString();
    const auto heardBefore = heardOnLeft();
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+2") }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == left; }, 10000))
        << "left on " << nameOf(left).toStdString() << ", back on "
        << nameOf(QApplication::focusWidget()).toStdString();

    // Every focus a screen reader heard on the way was on something named,
    // once the last one, back on the control left, has been heard.
    EXPECT_TRUE(waitUntil([&] { return heardOnLeft() > heardBefore; }, 10000))
        << "the return to " << nameOf(left).toStdString() << " was never heard\n"
        << focusEvents.describe().toStdString();
    QStringList unnamed;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1 && event.name.trimmed().isEmpty())
            unnamed << event.role;
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "focus on unnamed: " << unnamed.join(", ").toStdString() << "\n"
                                   << focusEvents.describe().toStdString();
}

// Tab back into the library's list lands on the row the person chose, not
// on the New Project row inside it that Tab passed: from there Down goes on
// from the chosen row, and a reader hears that row.
TEST_F(KeysCloseAndLandX11Test, TabIntoTheSidebarLandsOnTheChosenRow)
{
    const QString id = QStringLiteral("20261214-091500-5e6f7a8b");
    writeFinishedRecording(id, SessionKind::sop,
        QDateTime::fromString(QStringLiteral("2026-12-14T09:15:00Z"), Qt::ISODate), 60,
        QStringLiteral("Invoice workflow"));
    QAbstractItemView *sidebar = sidebarFocusedWithAPrompt();
    ASSERT_NE(sidebar, nullptr) << "no sidebar list took the keys";
    // Chosen as a person chooses it: the library goes to it and its row is selected.
    QPersistentModelIndex chosen;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (!app.browser->library()->navigate(LibrarySelection::session(id)))
                return false;
            const QModelIndexList selected = sidebar->selectionModel()->selectedIndexes();
            if (selected.isEmpty() || !selected.first().data().toString().contains(QStringLiteral("Invoice")))
                return false;
            chosen = selected.first();
            return true;
        },
        10000))
        << "the recording's row is not the one selected";
    sidebar->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return sidebar->hasFocus(); }, 10000));

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    QWidget *newProject = app.window->sidebar()->findChild<QWidget *>(QStringLiteral("newProjectButton"));
    ASSERT_NE(newProject, nullptr);
    // Tab until the New Project row has the keys, then back.
    for (int tab = 0; tab < 4 && !newProject->hasFocus(); ++tab) {
        QWidget *before = QApplication::focusWidget();
        ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != before; }, 10000));
    }
    ASSERT_TRUE(newProject->hasFocus()) << "Tab never reached New Project";
    ASSERT_TRUE(pressKeys({ QStringLiteral("shift+Tab") }));
    ASSERT_TRUE(waitUntil([&] { return sidebar->hasFocus(); }, 10000))
        << "Shift+Tab went to " << nameOf(QApplication::focusWidget()).toStdString();
    EXPECT_EQ(sidebar->currentIndex(), QModelIndex(chosen)) << "the keys are on "
                                               << sidebar->currentIndex().data().toString().toStdString();
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
    QString last;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1)
            last = event.name;
    }
    EXPECT_TRUE(last.contains(QStringLiteral("Invoice"))) << "heard last: " << last.toStdString() << "\n"
                                                          << focusEvents.describe().toStdString();
}

// The key of the screen already shown takes the person to its start, on
// every one of the four alike: from the stop after its first control.
TEST_F(KeysCloseAndLandX11Test, CtrlOneToFourOnTheirOwnScreenGoToItsStart)
{
    QAbstractItemView *sidebar = sidebarFocusedWithAPrompt();
    ASSERT_NE(sidebar, nullptr) << "no sidebar list took the keys";
    LibraryDetailView *detail = app.browser->detail();
    for (int digit = 1; digit <= 4; ++digit) {
        SCOPED_TRACE("Ctrl+" + std::to_string(digit));
        const QString key = QStringLiteral("ctrl+%1").arg(digit);
        ASSERT_TRUE(pressKeys({ key }));
        QWidget *first = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                QWidget *screen = detail->currentScreen();
                first = ScreenFocus::firstControl(screen);
                return first && QApplication::focusWidget() == first;
            },
            10000))
            << "landed on " << nameOf(QApplication::focusWidget()).toStdString();
        QWidget *screen = detail->currentScreen();
        ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
        ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != first; }, 10000));
        if (!screen->isAncestorOf(QApplication::focusWidget()))
            continue; // a screen of one stop: its start is where Tab came from
        ASSERT_TRUE(pressKeys({ key }));
        EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == first; }, 10000))
            << "the keys stay on " << nameOf(QApplication::focusWidget()).toStdString() << ", its start is "
            << nameOf(first).toStdString();
        EXPECT_EQ(detail->currentScreen(), screen);
    }
}

// A screen reader hears each Ctrl+1 to Ctrl+4 once, as where the keys land:
// nothing for the control being left, nothing on the way. A walk that goes
// from every screen to every other one (an Euler circuit of the four), by
// turns from the screen's first control and from the stop after it.
TEST_F(KeysCloseAndLandX11Test, CtrlOneToFourAreHeardOnceWhereTheyLand)
{
    QAbstractItemView *sidebar = sidebarFocusedWithAPrompt();
    ASSERT_NE(sidebar, nullptr) << "no sidebar list took the keys";

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    LibraryDetailView *detail = app.browser->detail();
    const int walk[] = { 1, 2, 3, 4, 1, 3, 2, 4, 3, 1, 4, 2, 1 };
    for (std::size_t step = 0; step < std::size(walk); ++step) {
        const std::string key = "ctrl+" + std::to_string(walk[step]);
        SCOPED_TRACE("step " + std::to_string(step) + ", " + key);
        QWidget *before = QApplication::focusWidget();
        QWidget *screenBefore = detail->currentScreen();
        ASSERT_TRUE(pressKeys({ QString::fromStdString(key) }));
        QWidget *focus = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                focus = QApplication::focusWidget();
                QWidget *screen = detail->currentScreen();
                return focus && focus != before && screen && screen != screenBefore && screen->isVisible()
                    && screen->isAncestorOf(focus);
            },
            10000))
            << "the keys are on " << nameOf(QApplication::focusWidget()).toStdString();
        ASSERT_TRUE(focusEvents.heardUpToNow(app.window) || focusEvents.heardUpToNow(app.window));
        QStringList heard;
        for (const AccessibleEvent &event : focusEvents.events()) {
            if (event.detail1 == 1)
                heard << event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
        }
        QAccessibleInterface *landedOn = QAccessible::queryAccessibleInterface(focus);
        // A tab list is entered on its selected tab, which is what a reader hears.
        if (auto *tabs = qobject_cast<QTabBar *>(focus); tabs && tabs->currentIndex() >= 0)
            landedOn = landedOn->child(tabs->currentIndex());
        ASSERT_NE(landedOn, nullptr);
        const QString landed = landedOn->text(QAccessible::Name);
        EXPECT_EQ(heard.size(), 1) << "heard: " << heard.join(QStringLiteral(", ")).toStdString()
                                   << "; landed on " << nameOf(focus).toStdString();
        EXPECT_TRUE(!heard.isEmpty() && heard.last().endsWith(QLatin1Char('\'') + landed + QLatin1Char('\'')))
            << "the last heard is not where the keys are, " << nameOf(focus).toStdString();
        // By turns the person goes on to the next stop, which is then the place left.
        if (step % 2 == 1) {
            ASSERT_TRUE(pressKeys({ QStringLiteral("Tab") }));
            ASSERT_TRUE(waitUntil([&] { return QApplication::focusWidget() != focus; }, 10000));
        }
        ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    }
}

// The place a person left is inside what the screen showed (a skill's or a
// prompt's editor): Ctrl+1 to Ctrl+4 bring that back with the keys on the
// same field, as a screen reader hears it, not the screen's first control.
struct LeftIn
{
    const char *what;
    const char *leaveBy;
    const char *backBy;
    // Opens the editor and returns the field the person is in.
    std::function<QWidget *(KeysCloseAndLandX11Test &)> open;
};

void PrintTo(const LeftIn &c, std::ostream *out)
{
    *out << c.what;
}

class KeysCloseAndLandLeftInX11Test : public KeysCloseAndLandX11Test,
                                      public ::testing::WithParamInterface<LeftIn>
{
};

SkillEditorView *skillOnScreen(KeysCloseAndLandX11Test &test)
{
    auto &app = test.shell();
    if (!SkillStore::loadSkill(QStringLiteral("refund-helper"))) {
        saveRefundHelperSkill();
        app.browser->library()->reload();
    }
    EXPECT_TRUE(app.browser->library()->navigate(LibrarySelection::skill(QStringLiteral("refund-helper"))));
    SkillEditorView *editor = app.browser->skillsHome()->editor();
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible() && editor->form()->nameField()->isVisible(); }));
    return editor;
}

PromptEditorView *promptOnScreen(KeysCloseAndLandX11Test &test)
{
    auto &app = test.shell();
    const QString slug = PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Code review\n"), std::nullopt, std::nullopt)
                             .metadata.slug;
    app.browser->library()->reload();
    EXPECT_TRUE(app.browser->library()->navigate(LibrarySelection::prompt(slug)));
    PromptEditorView *editor = app.browser->promptsHome()->editor();
    EXPECT_TRUE(waitUntil([&] { return editor->isVisible() && editor->form()->nameField()->isVisible(); }));
    return editor;
}

TEST_P(KeysCloseAndLandLeftInX11Test, BackOnTheFieldLeft)
{
    const LeftIn &c = GetParam();
    QWidget *field = c.open(*this);
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 10000));

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(
        focusEvents.start(QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    ASSERT_TRUE(pressKeys({ QString::fromUtf8(c.leaveBy) }));
    ASSERT_TRUE(waitUntil(
        [&] {
            return QApplication::focusWidget() && !field->isAncestorOf(QApplication::focusWidget())
                && QApplication::focusWidget() != field && !field->isVisible();
        },
        10000));
    ASSERT_TRUE(pressKeys({ QString::fromUtf8(c.backBy) }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == field; }, 10000))
        << "left on " << nameOf(field).toStdString() << ", back on "
        << nameOf(QApplication::focusWidget()).toStdString();
    // As a screen reader hears it: the last focus it was told of is the field.
    const QString fieldName = QAccessible::queryAccessibleInterface(field)->text(QAccessible::Name);
    EXPECT_TRUE(waitUntil(
        [&] {
            const QList<AccessibleEvent> events = focusEvents.events();
            for (auto event = events.crbegin(); event != events.crend(); ++event) {
                if (event->type == QStringLiteral("object:state-changed:focused") && event->detail1 == 1)
                    return event->name == fieldName;
            }
            return false;
        },
        10000))
        << focusEvents.describe().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Places, KeysCloseAndLandLeftInX11Test,
    ::testing::Values(LeftIn { "the skill's Name, Ctrl+2 and Ctrl+1", "ctrl+2", "ctrl+1",
                          [](KeysCloseAndLandX11Test &test) -> QWidget * {
                              return skillOnScreen(test)->form()->nameField();
                          } },
        LeftIn { "the skill's Description, Ctrl+4 and Ctrl+1", "ctrl+4", "ctrl+1",
            [](KeysCloseAndLandX11Test &test) -> QWidget * {
                return skillOnScreen(test)->form()->descriptionField();
            } },
        LeftIn { "the prompt's Name, Ctrl+1 and Ctrl+2", "ctrl+1", "ctrl+2",
            [](KeysCloseAndLandX11Test &test) -> QWidget * {
                return promptOnScreen(test)->form()->nameField();
            } }));

// An editor with unsaved edits asks before Ctrl+1 to Ctrl+4 take the person
// away; answered with Save or Discard, the keys go on into the chosen
// screen, and a screen reader hears only where they land: not the field
// being left, which Qt would give the keys back to as the question closes.
struct AnsweredAway
{
    const char *what;
    const char *key;
    // The answer's keys in the question: its first button, or its second.
    QStringList answer;
    std::function<QWidget *(KeysCloseAndLandX11Test &)> open;
    // The save cannot be written: the person stays, on the field, and hears it.
    bool saveFails = false;
};

void PrintTo(const AnsweredAway &c, std::ostream *out)
{
    *out << c.what;
}

class KeysCloseAndLandAnsweredAwayX11Test : public KeysCloseAndLandX11Test,
                                            public ::testing::WithParamInterface<AnsweredAway>
{
protected:
    std::unique_ptr<ReadOnlyFolder> readOnly;
};

TEST_P(KeysCloseAndLandAnsweredAwayX11Test, HeardOnceWhereTheKeysLand)
{
    const AnsweredAway &c = GetParam();
    QWidget *field = c.open(*this);
    ASSERT_NE(field, nullptr);
    field->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }, 10000));
    ASSERT_TRUE(pressKeys({ QStringLiteral("End") }));
    ASSERT_TRUE(typeText(QStringLiteral("X")));
    auto *edit = qobject_cast<QLineEdit *>(field);
    ASSERT_TRUE(waitUntil([&] { return !edit || edit->text().endsWith(QLatin1Char('X')); }, 10000));
    LibraryDetailView *detail = app.browser->detail();
    QWidget *screenBefore = detail->currentScreen();
    if (c.saveFails) {
        readOnly = std::make_unique<ReadOnlyFolder>(PromptStore::promptsRoot());
        ASSERT_TRUE(readOnly->active()) << "the prompts folder could not be made read-only";
    }

    AccessibleEventListener focusEvents;
    ASSERT_TRUE(focusEvents.start(
        QCoreApplication::applicationPid(), { QStringLiteral("object:state-changed:focused") }));
    ASSERT_TRUE(focusEvents.catchUp(app.window) || focusEvents.catchUp(app.window));
    QPointer<QWidget> question;
    ModalAnswers answers([](QWidget *dialog) { return qobject_cast<QMessageBox *>(dialog) != nullptr; },
        [&](QWidget *dialog) {
            question = dialog;
            // The moves inside the question are the person's; from the
            // answer's last key on, only what the answer makes is heard.
            for (qsizetype key = 0; key + 1 < c.answer.size(); ++key)
                pressKeys({ c.answer.at(key) });
            focusEvents.heardUpToNow(dialog) || focusEvents.heardUpToNow(dialog);
            focusEvents.catchUp(dialog) || focusEvents.catchUp(dialog);
            pressKeys({ c.answer.last() });
            EXPECT_TRUE(waitUntil([&] { return !question || !question->isVisible(); }, 10000));
        });
    ASSERT_TRUE(pressKeys({ QString::fromUtf8(c.key) }));
    QWidget *focus = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            focus = QApplication::focusWidget();
            QWidget *screen = detail->currentScreen();
            if (c.saveFails)
                return !answers.answered().isEmpty() && focus == field && screen == screenBefore
                    && focus->isActiveWindow() && (!question || !question->isVisible());
            return !answers.answered().isEmpty() && focus && screen && screen != screenBefore
                && screen->isVisible() && screen->isAncestorOf(focus) && focus->isActiveWindow();
        },
        20000))
        << "the keys are on " << nameOf(QApplication::focusWidget()).toStdString();
    EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join('\n').toStdString();
    QStringList heard;
    const auto listen = [&] {
        if (!focusEvents.heardUpToNow(app.window) && !focusEvents.heardUpToNow(app.window))
            return false;
        heard.clear();
        for (const AccessibleEvent &event : focusEvents.events()) {
            if (event.detail1 == 1)
                heard << event.role + QStringLiteral(" '") + event.name + QLatin1Char('\'');
        }
        return true;
    };
    ASSERT_TRUE(listen());
    const QString landed = QAccessible::queryAccessibleInterface(focus)->text(QAccessible::Name);
    EXPECT_EQ(heard, QStringList { heard.isEmpty() ? QString() : heard.last() })
        << "heard: " << heard.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(!heard.isEmpty() && heard.last().endsWith(QLatin1Char('\'') + landed + QLatin1Char('\'')))
        << "heard: " << heard.join(QStringLiteral(", ")).toStdString() << "; landed on "
        << nameOf(focus).toStdString();
}

std::string answeredAwayName(const ::testing::TestParamInfo<AnsweredAway> &info)
{
    static const char *const names[]
        = { "SkillNameCtrl3Save", "SkillNameCtrl4Discard", "SkillDescriptionCtrl2Discard",
              "PromptNameCtrl1Save", "PromptNameCtrl4SaveFails", "PromptNameCtrl3Discard" };
    return names[info.index];
}

INSTANTIATE_TEST_SUITE_P(Editors, KeysCloseAndLandAnsweredAwayX11Test,
    ::testing::Values(
        AnsweredAway { "the skill's Name, Ctrl+3, Save & Continue", "ctrl+3", { QStringLiteral("Return") },
            [](KeysCloseAndLandX11Test &test) -> QWidget * {
                return skillOnScreen(test)->form()->nameField();
            } },
        AnsweredAway { "the skill's Name, Ctrl+4, Discard Changes", "ctrl+4",
            { QStringLiteral("Tab"), QStringLiteral("space") },
            [](KeysCloseAndLandX11Test &test) -> QWidget * {
                return skillOnScreen(test)->form()->nameField();
            } },
        AnsweredAway { "the skill's Description, Ctrl+2, Discard Changes", "ctrl+2",
            { QStringLiteral("Tab"), QStringLiteral("space") },
            [](KeysCloseAndLandX11Test &test) -> QWidget * {
                return skillOnScreen(test)->form()->descriptionField();
            } },
        AnsweredAway { "the prompt's Name, Ctrl+1, Save & Continue", "ctrl+1", { QStringLiteral("Return") },
            [](KeysCloseAndLandX11Test &test) -> QWidget * {
                return promptOnScreen(test)->form()->nameField();
            } },
        AnsweredAway { "the prompt's Name, Ctrl+4, Save & Continue that cannot be written", "ctrl+4",
            { QStringLiteral("Return") },
            [](KeysCloseAndLandX11Test &test) -> QWidget * {
                return promptOnScreen(test)->form()->nameField();
            },
            true },
        AnsweredAway { "the prompt's Name, Ctrl+3, Discard Changes", "ctrl+3",
            { QStringLiteral("Tab"), QStringLiteral("space") },
            [](KeysCloseAndLandX11Test &test) -> QWidget * {
                return promptOnScreen(test)->form()->nameField();
            } }),
    answeredAwayName);

} // namespace
