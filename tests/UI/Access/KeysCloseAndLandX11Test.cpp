#include "Library/PromptStore.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleEventListener.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ModalAnswers.h"
#include "Support/TypedKeys.h"
#include "UI/Access/ScreenFocus.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/UpdateWindowPresenter.h"
#include "UI/Skills/UnsavedChangesQuestion.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <gtest/gtest.h>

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
};

struct Dialog
{
    const char *what;
    // Brings the dialog up; may block in the dialog's own event loop until it is answered.
    std::function<void(KeysCloseAndLandX11Test &, UpdateWindowPresenter &)> show;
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
        GetParam().show(*this, presenter);
        EXPECT_TRUE(waitUntil([&] { return !answers.answered().isEmpty(); }, 20000)) << "never active";
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeModalWidget() == nullptr; }, 20000));
        EXPECT_TRUE(closedByKey) << GetParam().what;
        EXPECT_TRUE(answers.stuck().isEmpty()) << answers.stuck().join('\n').toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Dialogs, KeysCloseAndLandCtrlWX11Test,
    ::testing::Values(Dialog { "Couldn't check for updates",
                          [](KeysCloseAndLandX11Test &, UpdateWindowPresenter &presenter) {
                              presenter.runAlert(UpdateAlert { QStringLiteral("Couldn't check for updates"),
                                                     QStringLiteral("The update feed could not be read."),
                                                     { QStringLiteral("OK") }, {} },
                                  [](int) {}, {});
                          } },
        Dialog { "You have unsaved changes",
            [](KeysCloseAndLandX11Test &test, UpdateWindowPresenter &) {
                UnsavedChangesQuestion::ask(static_cast<KeysCloseAndLandCtrlWX11Test &>(test).window(),
                    { QStringLiteral("You have unsaved changes"), QStringLiteral("Save them first?"),
                        { QStringLiteral("Save"), QStringLiteral("Discard"), QStringLiteral("Cancel") } },
                    {});
            } },
        Dialog { "a transfer's error",
            [](KeysCloseAndLandX11Test &test, UpdateWindowPresenter &) {
                static_cast<KeysCloseAndLandCtrlWX11Test &>(test).window()->showTransferError(
                    QStringLiteral("The archive could not be written."), [] {});
            } }),
    [](const ::testing::TestParamInfo<Dialog> &info) {
        return std::string(info.index == 0 ? "CouldNotCheckForUpdates"
                : info.index == 1          ? "UnsavedChanges"
                                           : "TransferError");
    });

TEST_F(KeysCloseAndLandX11Test, CtrlOneToFourLandOnTheScreenThenWhereThePersonLeftIt)
{
    PromptStore::create(
        QStringLiteral("Code review"), QStringLiteral("# Review\n"), std::nullopt, std::nullopt);
    app.browser->library()->reload();
    // Where a person starts: the sidebar's list.
    QAbstractItemView *sidebar = nullptr;
    for (auto *view : app.window->sidebar()->findChildren<QAbstractItemView *>()) {
        if (view->isVisible() && !sidebar)
            sidebar = view;
    }
    ASSERT_NE(sidebar, nullptr);
    sidebar->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return sidebar->hasFocus(); }, 10000));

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
        EXPECT_TRUE(waitUntil(
            [&] {
                focus = QApplication::focusWidget();
                QWidget *screen = detail->currentScreen();
                first = ScreenFocus::firstControl(screen);
                return focus && first && focus == first;
            },
            10000))
            << "the focus is on " << nameOf(focus).toStdString() << ", the first control is "
            << nameOf(first).toStdString();
        firstControls << focus;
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
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+2") }));
    EXPECT_TRUE(waitUntil([&] { return QApplication::focusWidget() == left; }, 10000))
        << "left on " << nameOf(left).toStdString() << ", back on "
        << nameOf(QApplication::focusWidget()).toStdString();

    // Every focus a screen reader heard on the way was on something named.
    ASSERT_TRUE(focusEvents.heardUpToNow(app.window));
    QStringList unnamed;
    for (const AccessibleEvent &event : focusEvents.events()) {
        if (event.detail1 == 1 && event.name.trimmed().isEmpty())
            unnamed << event.role;
    }
    EXPECT_TRUE(unnamed.isEmpty()) << "focus on unnamed: " << unnamed.join(", ").toStdString() << "\n"
                                   << focusEvents.describe().toStdString();
}

} // namespace
