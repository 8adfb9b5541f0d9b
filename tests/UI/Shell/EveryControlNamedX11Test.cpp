#include "Capture/CaptureCoordinator.h"
#include "Documents/SOPDocBuilder.h"
#include "Library/CompletedRecording.h"
#include "Model/LibraryModel.h"
#include "Support/AccessibleTree.h"
#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "UI/Companion/BrowserCompanionInstallSheet.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/RecordingStatusBar.h"
#include "UI/Shell/RecordingStatusBarView.h"
#include "UI/Shell/TandrelSettingsView.h"
#include "UI/Shell/TandrelShell.h"
#include "UI/Skills/InstallTargetsView.h"
#include "UI/Skills/PromptEditorView.h"
#include "UI/Skills/PromptListView.h"
#include "UI/Skills/PromptsHomeView.h"
#include "UI/Skills/SkillEditorView.h"
#include "UI/Skills/SkillInstallSheet.h"
#include "UI/Skills/SkillRepoReviewSheet.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"

#include <QAbstractButton>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Every screen as a screen reader reads it from the accessibility bus: each
// control has a name, each picture a name or none at all in the tree, no
// description carries markup, and windows say what kind they are.
namespace {

using namespace tandrel::test;

class EveryControlNamedX11Test : public ActiveShellTest
{
protected:
    // The tree of every showing window of Tandrel, kept in the build folder to read.
    QList<AccessibleNode> tree(const QString &screen)
    {
        EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
        const auto nodes = readAccessibleTree(QCoreApplication::applicationPid());
        EXPECT_TRUE(nodes) << "Tandrel is not on the accessibility bus";
        if (!nodes)
            return {};
        const QString folder = QStringLiteral(TANDREL_BINARY_DIR "/accessibility");
        QDir().mkpath(folder);
        QFile file(folder + "/" + screen + ".txt");
        if (file.open(QIODevice::WriteOnly)) {
            for (const AccessibleNode &node : *nodes)
                file.write((QString(node.depth * 2, QLatin1Char(' ')) + node.role + " \"" + node.name + "\" ["
                    + node.description + "] " + node.states.join(',') + " "
                    + QString::number(node.extents.x()) + "," + QString::number(node.extents.y()) + " "
                    + QString::number(node.extents.width()) + "x" + QString::number(node.extents.height())
                    + "\n")
                               .toUtf8());
        }
        return *nodes;
    }

    void expectEveryControlNamed(const QString &screen)
    {
        const QStringList faults = unnamedElements(tree(screen));
        EXPECT_TRUE(faults.isEmpty()) << screen.toStdString() << ":\n" << faults.join('\n').toStdString();
    }

    static bool hasWindow(const QList<AccessibleNode> &nodes, const QStringList &roles, const QString &name)
    {
        for (const AccessibleNode &node : nodes) {
            if (node.depth == 1 && roles.contains(node.role) && node.name == name)
                return true;
        }
        return false;
    }

    void openScreen(const QString &title)
    {
        QAction *action = app.window->navigateAction(title);
        ASSERT_NE(action, nullptr);
        action->trigger();
        EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    }
};

TEST_F(EveryControlNamedX11Test, OnTheFourMainScreens)
{
    for (const QString &title : { QStringLiteral("Skills Library"), QStringLiteral("Prompts Library"),
             QStringLiteral("Skill Creator"), QStringLiteral("Install Skills") }) {
        openScreen(title);
        expectEveryControlNamed(title);
    }
    EXPECT_TRUE(
        hasWindow(tree(QStringLiteral("main")), { QStringLiteral("frame") }, app.window->windowTitle()));
}

TEST_F(EveryControlNamedX11Test, InTheSOPEditorBothWays)
{
    SOPDocument document = sopWithSteps(QStringLiteral("Refund an order"),
        { QStringLiteral("Click button 1"), QStringLiteral("Click button 2") });
    const Session session = writeSOPRecording(QStringLiteral("20261212-201500-5a6b7c8d"), document);
    ASSERT_TRUE(app.shell.library()->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::standalone(), QDateTime::currentDateTimeUtc())));
    auto *editor = qobject_cast<SOPDetailView *>(app.browser->detail()->currentScreen());
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntil([&] { return editor->isVisible(); }));
    expectEveryControlNamed(QStringLiteral("sop-edit"));
    editor->previewModeButton()->click();
    expectEveryControlNamed(QStringLiteral("sop-preview"));
}

TEST_F(EveryControlNamedX11Test, InThePromptAndSkillEditors)
{
    openScreen(QStringLiteral("Prompts Library"));
    PromptsHomeView *prompts = app.browser->promptsHome();
    prompts->list()->newPromptButton()->click();
    ASSERT_TRUE(waitUntil([&] { return prompts->editor()->isVisible(); }));
    expectEveryControlNamed(QStringLiteral("prompt-editor"));

    openScreen(QStringLiteral("Skills Library"));
    SkillsHomeView *skills = app.browser->skillsHome();
    skills->list()->newSkillButton()->click();
    ASSERT_TRUE(waitUntil([&] { return skills->editor()->isVisible(); }));
    expectEveryControlNamed(QStringLiteral("skill-editor"));
}

TEST_F(EveryControlNamedX11Test, InEveryTabOfSettingsADialog)
{
    app.shell.openSettings();
    TandrelSettingsView *settings = app.shell.settingsWindow();
    ASSERT_TRUE(waitUntil([&] { return settings && settings->isVisible(); }));
    for (int tab = 0; tab < settings->tabs()->count(); ++tab) {
        settings->tabs()->setCurrentIndex(tab);
        const QList<AccessibleNode> nodes = tree(QStringLiteral("settings-%1").arg(tab));
        EXPECT_TRUE(unnamedElements(nodes).isEmpty()) << unnamedElements(nodes).join('\n').toStdString();
        EXPECT_TRUE(hasWindow(nodes, { QStringLiteral("dialog") }, settings->windowTitle()));
    }
}

TEST_F(EveryControlNamedX11Test, InTheInstallSheets)
{
    openScreen(QStringLiteral("Install Skills"));
    SkillRepoReviewSheet *review = app.browser->installTargets()->showReviewSheet();
    ASSERT_TRUE(waitUntil([&] { return review->isVisible(); }));
    expectEveryControlNamed(QStringLiteral("repo-review-sheet"));
    review->reject();

    QTemporaryDir folder;
    QFile skill(folder.filePath(QStringLiteral("SKILL.md")));
    ASSERT_TRUE(skill.open(QIODevice::WriteOnly));
    skill.write("---\nname: Refund helper\ndescription: Refunds an order.\n---\n\n1. Open the order.\n");
    skill.close();
    SkillInstallSheet save(
        skill.fileName(), SkillOrigin::session(QStringLiteral("s1")), app.shell.library(),
        [](const QString &) {}, app.window);
    save.open();
    ASSERT_TRUE(waitUntil([&] { return save.isVisible(); }));
    expectEveryControlNamed(QStringLiteral("skill-install-sheet"));
    save.reject();

    BrowserCompanionInstallSheet companion(app.window, [] { return std::optional<QString>(); });
    companion.open();
    ASSERT_TRUE(waitUntil([&] { return companion.isVisible(); }));
    expectEveryControlNamed(QStringLiteral("companion-install-sheet"));
    companion.reject();
}

TEST_F(EveryControlNamedX11Test, OnTheCountdownAndRecordingBarDuringACapture)
{
    QAction *record = app.window->captureMenu()->actionTitled(QStringLiteral("Record Workflow"));
    ASSERT_NE(record, nullptr);
    record->trigger();
    RecordingCountdownOverlay *countdown = app.shell.countdown();
    ASSERT_TRUE(waitUntil([&] { return countdown->isShowing(); }));
    const QList<AccessibleNode> counting = tree(QStringLiteral("countdown"));
    EXPECT_TRUE(unnamedElements(counting).isEmpty()) << unnamedElements(counting).join('\n').toStdString();
    EXPECT_TRUE(hasWindow(
        counting, { QStringLiteral("frame"), QStringLiteral("panel") }, QStringLiteral("Tandrel countdown")));

    CaptureCoordinator &coordinator = *app.shell.coordinator();
    ASSERT_TRUE(
        waitUntil([&] { return coordinator.isRecording() && app.shell.statusBar()->isShown(); }, 30000));
    const QList<AccessibleNode> recording = tree(QStringLiteral("recording-bar"));
    EXPECT_TRUE(unnamedElements(recording).isEmpty()) << unnamedElements(recording).join('\n').toStdString();
    coordinator.stop();
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
}

} // namespace
