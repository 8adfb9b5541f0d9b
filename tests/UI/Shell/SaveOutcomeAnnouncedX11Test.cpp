#include "Library/PromptStore.h"
#include "Support/AccessibleEventListener.h"
#include "Support/AnnouncementsOut.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PointerClick.h"
#include "Support/TypedKeys.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <gtest/gtest.h>

// Ctrl+S in the prompt editor, as a person who uses a screen reader saves:
// "Saved", and then a failure's message, each reach the accessibility bus as
// a notification that appears (which a screen reader speaks) while the
// keyboard focus stays in the prompt's text.
namespace {

using namespace tandrel::test;

bool announced(AccessibleEventListener &listener, const std::function<bool(const QString &)> &matches)
{
    for (const AccessibleEvent &event : listener.events()) {
        if (event.type == QStringLiteral("object:state-changed:showing") && event.detail1 == 1
            && event.role == QStringLiteral("notification") && matches(event.name))
            return true;
    }
    return false;
}

bool focusMovedTo(AccessibleEventListener &listener)
{
    for (const AccessibleEvent &event : listener.events()) {
        if (event.type == QStringLiteral("object:state-changed:focused") && event.detail1 == 1)
            return true;
    }
    return false;
}

class SaveOutcomeAnnouncedX11Test : public ActiveShellTest
{
};

TEST_F(SaveOutcomeAnnouncedX11Test, SavedThenAFailureWhileTheFocusStaysInTheText)
{
    AccessibleEventListener listener;
    ASSERT_TRUE(listener.start(QCoreApplication::applicationPid(),
        { QStringLiteral("object:state-changed:showing"), QStringLiteral("object:state-changed:focused"),
            QStringLiteral("object:property-change:accessible-name") }));

    app.window->navigateAction(QStringLiteral("Prompts Library"))->trigger();
    PromptsHomeView *home = app.browser->promptsHome();
    ASSERT_TRUE(waitUntil([&] { return home->isVisible(); }));
    home->list()->newPromptButton()->click();
    PromptEditorView *editor = home->editor();
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible() && !editor->slug().isEmpty(); }));
    // The new prompt is told first ("Created Untitled Prompt"): the save
    // comes after it is out, or the two are heard joined as one.
    ASSERT_TRUE(waitUntil(
        [&] {
            return announced(
                listener, [](const QString &name) { return name.startsWith(QStringLiteral("Created ")); });
        },
        10000))
        << listener.describe().toStdString();
    ASSERT_TRUE(announcementsOut());

    // Into the prompt's text with a click, as a person does, and a line typed.
    QWidget *body = editor->bodyEditor();
    ASSERT_TRUE(clickWithPointer(body));
    ASSERT_TRUE(waitUntil([&] { return body->isAncestorOf(QApplication::focusWidget()); }, 10000));
    QWidget *typing = QApplication::focusWidget();
    ASSERT_TRUE(typeText(QStringLiteral("Summarise the ticket.")));
    ASSERT_TRUE(waitUntil([&] { return editor->isDirty(); }, 10000));

    ASSERT_TRUE(listener.catchUp(app.window));
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+s") }));
    ASSERT_TRUE(waitUntil([&] { return !editor->isDirty(); }, 10000));
    EXPECT_TRUE(waitUntil(
        [&] {
            return announced(listener, [](const QString &name) { return name == QStringLiteral("Saved"); });
        },
        10000))
        << listener.describe().toStdString();
    EXPECT_EQ(QApplication::focusWidget(), typing);
    EXPECT_FALSE(focusMovedTo(listener)) << listener.describe().toStdString();

    // The prompt's folder gives way to a file of the same name: the next save fails.
    const QString folder = QDir(PromptStore::promptsRoot()).filePath(editor->slug());
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ASSERT_TRUE(typeText(QStringLiteral(" Again.")));
    ASSERT_TRUE(waitUntil([&] { return editor->isDirty(); }, 10000));
    ASSERT_TRUE(listener.catchUp(app.window));
    ASSERT_TRUE(pressKeys({ QStringLiteral("ctrl+s") }));
    EXPECT_TRUE(waitUntil(
        [&] {
            return announced(listener, [](const QString &name) {
                return name.startsWith(QStringLiteral("Couldn't save prompt: "));
            });
        },
        10000))
        << listener.describe().toStdString();
    EXPECT_TRUE(editor->isDirty());
    EXPECT_EQ(QApplication::focusWidget(), typing);
    EXPECT_FALSE(focusMovedTo(listener)) << listener.describe().toStdString();
}

} // namespace
