#include "LibraryBrowserFixture.h"

#include "Library/SkillStore.h"
#include "UI/Library/DependencyEditorSheet.h"
#include "UI/Library/EmptyLibraryView.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Library/NameSheet.h"
#include "UI/Library/PendingScreenView.h"
#include "UI/Library/ProjectDetailView.h"
#include "UI/Library/ProjectStepDetailView.h"
#include "UI/Library/SessionDetailView.h"
#include "UI/Library/SkillCreatorView.h"
#include "UI/Library/SkillFileWatch.h"
#include "UI/Shell/RecordButton.h"
#include "UI/Skills/SkillInstallSheet.h"
#include "UI/Skills/SkillsHomeView.h"
#include "UI/Skills/SkillsListView.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

using tandrel::test::spinEventLoop;
using tandrel::test::waitUntil;

// By the title the user reads: "&&" in an action's text shows one "&".
QAction *menuItem(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (QString(action->text()).replace(QStringLiteral("&&"), QStringLiteral("&")) == title)
            return action;
    }
    return nullptr;
}

class LibraryScreensGuiTest : public tandrel::test::LibraryBrowserFixture
{
protected:
    std::unique_ptr<LibraryDetailView> makeDetail()
    {
        auto detail = std::make_unique<LibraryDetailView>(model.get(), coordinator.get());
        detail->resize(900, 700);
        detail->show();
        return detail;
    }
};

TEST_F(LibraryScreensGuiTest, RouterShowsTheScreenForEachSelection)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    using Screen = LibraryRoute::Screen;
    const struct
    {
        std::optional<LibrarySelection> selection;
        Screen screen;
    } cases[] = {
        { std::nullopt, Screen::emptyLibrary },
        { LibrarySelection::project("p-close"), Screen::project },
        { LibrarySelection::project("no-such-project"), Screen::emptyLibrary },
        { LibrarySelection::projectStep("p-close", "reconcile"), Screen::projectStep },
        { LibrarySelection::projectStep("p-close", "removed"), Screen::emptyLibrary },
        { LibrarySelection::session("20260101-090000-aaaa0001"), Screen::workflowSession },
        { LibrarySelection::session("20260101-090000-aaaa0004"), Screen::sopEditor },
        { LibrarySelection::session("20260101-090000-aaaa0005"), Screen::reviewBrief },
        { LibrarySelection::session("20260101-090000-aaaa0006"), Screen::reviewBrief },
        { LibrarySelection::session("20260101-090000-ffff0000"), Screen::emptyLibrary },
        { LibrarySelection::tag("finance"), Screen::skillsHome },
        { LibrarySelection::skillFile("s", "a.md"), Screen::skillsHome },
        { LibrarySelection::favourites(), Screen::skillsHome },
        { LibrarySelection::prompt("p"), Screen::promptsHome },
        { LibrarySelection::skillCreator(), Screen::skillCreator },
        { LibrarySelection::installTargets(), Screen::installTargets },
    };
    for (const auto &c : cases) {
        const LibraryRoute route = LibraryRoute::decide(*model, c.selection);
        EXPECT_EQ(route.screen, c.screen) << (c.selection ? c.selection->debugText().toStdString() : "none");
    }

    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0001")));
    EXPECT_EQ(detail->currentScreen(), detail->sessionView());
    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0004")));
    ASSERT_EQ(detail->currentScreen(), detail->pendingView());
    EXPECT_EQ(detail->pendingView()->title(), "SOP Editor");
    EXPECT_TRUE(detail->pendingView()->detail().startsWith("Close the books is selected."));

    // A plugged-in SOP editor is made anew for each SOP session.
    int made = 0;
    detail->setSOPEditorFactory([&made](const Session &session, QWidget *parent) {
        ++made;
        auto *editor = new QWidget(parent);
        editor->setObjectName(session.id);
        return editor;
    });
    EXPECT_EQ(detail->currentScreen()->objectName(), "20260101-090000-aaaa0004");
    model->reload();
    EXPECT_EQ(made, 1);
    writeSession("20260101-090000-aaaa0007", SessionKind::sop, 7000);
    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0007")));
    EXPECT_EQ(made, 2);
    EXPECT_EQ(detail->currentScreen()->objectName(), "20260101-090000-aaaa0007");

    // A project that arrives with a reload replaces the empty screen under the same selection.
    ASSERT_TRUE(model->navigate(LibrarySelection::project("p-late")));
    EXPECT_EQ(detail->currentScreen(), detail->emptyLibraryView());
    writeProject("p-late", "Late", 9500, {});
    model->reload();
    EXPECT_EQ(detail->currentScreen(), detail->projectView());
}

TEST_F(LibraryScreensGuiTest, EmptyLibraryAndSkillCreatorRecordStandaloneWorkflows)
{
    auto detail = makeDetail();
    ASSERT_EQ(detail->currentScreen(), detail->emptyLibraryView());
    detail->emptyLibraryView()->recordButton()->click();
    ASSERT_TRUE(waitUntil([&] { return coordinator->isCountingDown(); }));
    EXPECT_EQ(coordinator->currentRecordingTarget(), RecordingTarget::standalone());
    coordinator->cancelPendingStart();

    ASSERT_TRUE(model->navigate(LibrarySelection::skillCreator()));
    EXPECT_EQ(detail->currentScreen(), detail->skillCreatorView());
    EXPECT_EQ(detail->skillCreatorView()->recordButton()->text(), "Record Skill Workflow");
}

TEST_F(LibraryScreensGuiTest, ProjectScreenHeaderRowsAndEmptyState)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    ASSERT_TRUE(model->navigate(LibrarySelection::project("p-close")));
    ProjectDetailView *screen = detail->projectView();
    ASSERT_EQ(detail->currentScreen(), screen);
    EXPECT_EQ(screen->headerTitle(), "Quarter close");
    EXPECT_EQ(screen->headerCount(), "3 steps");
    EXPECT_EQ(screen->stepRows().size(), 3);
    EXPECT_TRUE(screen->emptyState()->isHidden());

    const auto row
        = [&](qsizetype i) { return ProjectDetailView::stepRowText(*model, screen->project(), i); };
    EXPECT_EQ(row(0).badge, "1");
    EXPECT_EQ(row(0).dependencies, "No dependencies");
    EXPECT_EQ(row(0).recording, "Recording: Linked capture");
    EXPECT_FALSE(row(0).blocked);
    EXPECT_EQ(row(1).dependencies, "Depends on Export ledger");
    EXPECT_EQ(row(1).recording, "No recording linked");
    EXPECT_FALSE(row(1).blocked);
    EXPECT_TRUE(row(2).blocked);

    // A row click opens the step; a refused one leaves the project shown.
    ASSERT_TRUE(model->beginRecordingTransfer());
    screen->stepRows()[1]->click();
    EXPECT_EQ(detail->currentScreen(), screen);
    model->endRecordingTransfer();
    screen->stepRows()[1]->click();
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("p-close", "reconcile"));
    EXPECT_EQ(detail->currentScreen(), detail->stepView());

    ASSERT_TRUE(model->navigate(LibrarySelection::project("p-empty")));
    EXPECT_EQ(screen->headerTitle(), "p-empty");
    EXPECT_EQ(screen->headerCount(), "0 steps");
    EXPECT_FALSE(screen->emptyState()->isHidden());
    EXPECT_TRUE(screen->stepRows().isEmpty());

    // Delete asks first; Cancel keeps the project.
    menuItem(screen->moreMenu(), "Delete Project")->trigger();
    ASSERT_NE(screen->deleteConfirmation(), nullptr);
    EXPECT_EQ(screen->deleteConfirmation()->text(), "Delete p-empty?");
    boxButton(screen->deleteConfirmation(), "Cancel")->click();
    EXPECT_TRUE(model->project("p-empty").has_value());

    menuItem(screen->moreMenu(), "Add Step")->trigger();
    ASSERT_EQ(model->project("p-empty")->steps.size(), 1);
    EXPECT_EQ(model->project("p-empty")->steps[0].name, "Process 1");
    EXPECT_EQ(detail->currentScreen(), detail->stepView());
}

TEST_F(LibraryScreensGuiTest, StepScreenStatusBlockedStateAndRecordButtons)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    ProjectStepDetailView *screen = detail->stepView();

    ASSERT_TRUE(model->navigate(LibrarySelection::projectStep("p-close", "reconcile")));
    EXPECT_EQ(screen->headerTitle(), "Reconcile");
    EXPECT_EQ(screen->headerProject(), "Quarter close");
    EXPECT_EQ(screen->statusText(), "Draft");
    EXPECT_FALSE(screen->showsBlockedLabel());
    EXPECT_FALSE(screen->showsBlockedLine());
    EXPECT_EQ(screen->dependencySummary(), "Depends on: Export ledger");
    EXPECT_FALSE(screen->showsSessionScreen());

    // Unblocked: recording starts at once, tied to the step.
    screen->recordButton()->click();
    ASSERT_TRUE(waitUntil([&] { return coordinator->isCountingDown(); }));
    fakes.countdown->finish(RecordingCountdownResult::completed);
    waitForRecording();
    EXPECT_EQ(coordinator->currentRecordingTarget(), RecordingTarget::projectStep("p-close", "reconcile"));
    stopAndWait();

    // Blocked (its dependency is a draft), complete, linked: the session screen, no record buttons.
    ASSERT_TRUE(model->navigate(LibrarySelection::projectStep("p-close", "report")));
    EXPECT_EQ(screen->statusText(), "Complete");
    EXPECT_TRUE(screen->showsBlockedLabel());
    EXPECT_TRUE(screen->showsSessionScreen());

    // Only stale ids: no dependency names, yet blocked.
    Project project = *model->project("p-close");
    project.steps[2].dependsOn = { "gone" };
    project.steps[2].sessionId.reset();
    ProjectStore::save(project);
    model->reload();
    EXPECT_EQ(screen->dependencySummary(), "This step has no dependencies.");
    EXPECT_TRUE(screen->showsBlockedLabel());
    EXPECT_TRUE(screen->showsBlockedLine());
    EXPECT_FALSE(screen->showsSessionScreen());

    screen->recordNarratedButton()->click();
    QMessageBox *warning = screen->blockedWarning();
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->text(), "Dependencies are not complete");
    EXPECT_EQ(warning->informativeText(), "One or more prerequisite steps are not marked complete.");
    EXPECT_NE(boxButton(warning, "Record with Narration Anyway"), nullptr);
    boxButton(warning, "Cancel")->click();
    spinEventLoop();
    EXPECT_FALSE(coordinator->isCountingDown());

    screen->recordButton()->click();
    warning = screen->blockedWarning();
    ASSERT_NE(warning, nullptr);
    boxButton(warning, "Record Anyway")->click();
    ASSERT_TRUE(waitUntil([&] { return coordinator->isCountingDown(); }));

    // While recording and stopping both record buttons are disabled.
    fakes.countdown->finish(RecordingCountdownResult::completed);
    waitForRecording();
    EXPECT_EQ(coordinator->currentRecordingTarget(), RecordingTarget::projectStep("p-close", "report"));
    EXPECT_FALSE(screen->recordButton()->isEnabled());
    EXPECT_FALSE(screen->recordNarratedButton()->isEnabled());
    stopAndWait();
    EXPECT_TRUE(screen->recordButton()->isEnabled());

    // Mark Complete saves again even when already complete.
    const QDateTime before = model->project("p-close")->updatedAt;
    screen->markCompleteAction()->trigger();
    EXPECT_GT(model->project("p-close")->updatedAt, before);
}

TEST_F(LibraryScreensGuiTest, StepScreenDependencySheetForTheFirstStep)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    ASSERT_TRUE(model->navigate(LibrarySelection::projectStep("p-close", "export")));
    detail->stepView()->dependenciesAction()->trigger();
    DependencyEditorSheet *sheet = detail->stepView()->dependencySheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->emptyText()->text(), "This step has no earlier steps available.");
}

TEST_F(LibraryScreensGuiTest, InterviewActionsStartTheToolsWithTheirDocuments)
{
    writeFixtureLibrary();
    writeFile(SessionStore::folderFor("20260101-090000-aaaa0001") + "/process.md",
        "# Refund\n1. Open **Stripe**\n");
    auto detail = makeDetail();

    ASSERT_TRUE(model->navigate(LibrarySelection::project("p-close")));
    menuItem(detail->projectView()->interviewMenu(), "Claude Project (Standard)")->trigger();
    ASSERT_TRUE(waitUntil([&] { return terminal.launches.size() == 1u; }));
    EXPECT_EQ(terminal.launches[0].title, "Claude Project Interview");
    EXPECT_EQ(terminal.launches[0].subtitle, "Quarter close");
    EXPECT_TRUE(detail->projectView()->skillWatch()->isWatching());
    const QString projectFolder = ProjectStore::folderFor("p-close");
    ASSERT_EQ(runScript(terminal.launches[0].script), 0);
    const QByteArray firstTurn = readAll(projectFolder + "/ran-claude-0.txt");
    EXPECT_TRUE(firstTurn.contains("--- begin project.md ---"));
    EXPECT_TRUE(firstTurn.contains("Export ledger"));

    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0001")));
    // Leaving the project screen ends its watch.
    EXPECT_FALSE(detail->projectView()->skillWatch()->isWatching());
    SessionDetailView *session = detail->sessionView();
    EXPECT_EQ(session->headerTitle(), "Refund walkthrough");
    EXPECT_EQ(session->headerIdLine(), "20260101-090000-aaaa0001");
    EXPECT_TRUE(session->draftView()->toHtml().contains("font-weight:700"));
    EXPECT_TRUE(session->draftView()->toPlainText().startsWith("# Refund"));
    menuItem(session->interviewMenu(), "Claude (Standard)")->trigger();
    ASSERT_TRUE(waitUntil([&] { return terminal.launches.size() == 2u; }));
    EXPECT_EQ(terminal.launches[1].title, "Claude Interview");
    ASSERT_EQ(runScript(terminal.launches[1].script), 0);
    const QString sessionFolder = SessionStore::folderFor("20260101-090000-aaaa0001");
    EXPECT_TRUE(readAll(sessionFolder + "/ran-claude-0.txt").contains("--- begin process.md ---"));

    menuItem(session->interviewMenu(), "Gemini (Fast & Free)")->trigger();
    ASSERT_TRUE(waitUntil([&] { return terminal.launches.size() == 3u; }));
    EXPECT_EQ(terminal.launches[2].title, "Gemini Interview");
    ASSERT_EQ(runScript(terminal.launches[2].script), 0);
    EXPECT_TRUE(readAll(sessionFolder + "/ran-python3-0.txt").endsWith("gemini_bridge.py"));
}

// A workflow capture that Tandrel never finished has no draft and nothing to
// stop: the screen says it was cut short instead of asking to stop it.
TEST_F(LibraryScreensGuiTest, AWorkflowCutShortSaysSoWhereTheDraftWouldBe)
{
    const Session session
        = writeSession(QStringLiteral("20260101-090000-aaaa0009"), SessionKind::workflow, 9000);
    SessionMeta meta = *SessionMeta::read(session.metaPath());
    meta.final = false;
    meta.stoppedAt.reset();
    RecordFile::writeJson(session.metaPath(), meta.toJson());
    model->reload();
    auto detail = makeDetail();
    ASSERT_TRUE(model->navigate(LibrarySelection::session(session.id)));
    EXPECT_EQ(detail->sessionView()->processDoc(), SessionDetailView::cutShortDraft(session));
}

// What a capture cut short kept is named from its folder: for every mix of
// movie, event log, narration and voice notes, the screen names each file
// there and none that is not.
TEST_F(LibraryScreensGuiTest, ACaptureCutShortNamesEveryFileItKept)
{
    struct Kept
    {
        const char *named;
        QStringList files;
    };
    const Kept kinds[] = {
        { "movie", { QStringLiteral("video/walkthrough.mov") } },
        { "event log", { QStringLiteral("events.jsonl") } },
        { "narration", { QStringLiteral("narration/narration.caf") } },
        { "2 voice notes", { QStringLiteral("voice/note-001.caf"), QStringLiteral("voice/note-002.caf") } },
    };
    auto detail = makeDetail();
    for (int mask = 0; mask < 16; ++mask) {
        const QString id = QStringLiteral("20260101-090000-bbbb%1").arg(mask, 4, 10, QLatin1Char('0'));
        const Session session = writeSession(id, SessionKind::workflow, 10000 + mask);
        SessionMeta meta = *SessionMeta::read(session.metaPath());
        meta.final = false;
        meta.stoppedAt.reset();
        RecordFile::writeJson(session.metaPath(), meta.toJson());
        for (int k = 0; k < 4; ++k) {
            for (const QString &file : kinds[k].files) {
                const QString path = session.filePath(file);
                QFile::remove(path);
                if (mask & (1 << k)) {
                    QDir().mkpath(QFileInfo(path).path());
                    QFile made(path);
                    ASSERT_TRUE(made.open(QIODevice::WriteOnly));
                    made.write("x");
                }
            }
        }
        QFile::remove(session.filePath(QStringLiteral("video/walkthrough.mp4")));
        model->reload();
        ASSERT_TRUE(model->navigate(LibrarySelection::session(session.id)));
        const QString shown = detail->sessionView()->processDoc();
        SCOPED_TRACE(shown.toStdString());
        EXPECT_TRUE(shown.startsWith(QStringLiteral("_This recording was cut short")));
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(shown.contains(QLatin1String(kinds[k].named)), (mask & (1 << k)) != 0) << kinds[k].named;
        EXPECT_EQ(shown.contains(QStringLiteral("Nothing it recorded")), mask == 0);
    }
}

TEST_F(LibraryScreensGuiTest, SessionWatchOffersTheSkillOnceItsSizeIsStableAndSavesIt)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0002")));
    SessionDetailView *screen = detail->sessionView();
    EXPECT_EQ(screen->processDoc(), SessionDetailView::placeholderDraft());
    EXPECT_EQ(screen->headerIdLine(), ""); // unnamed: the id once
    menuItem(screen->interviewMenu(), "Claude (Standard)")->trigger();
    SkillFileWatch *watch = screen->skillWatch();
    watch->setIntervalMs(3600 * 1000); // the test drives the ticks
    const QString skill = SessionStore::folderFor("20260101-090000-aaaa0002") + "/out/SKILL.md";

    watch->poll(); // not there yet
    writeFile(skill, "---\nname: Refund");
    watch->poll(); // first size seen
    writeFile(skill, "---\nname: Refund helper\ndescription: Issue refunds\n---\n# Refunds\n");
    watch->poll(); // grew: still being written
    spinEventLoop();
    EXPECT_EQ(screen->pendingSkillSheet(), nullptr);
    watch->poll(); // stable
    ASSERT_TRUE(waitUntil([&] { return screen->pendingSkillSheet() != nullptr; }));
    EXPECT_FALSE(watch->isWatching());
    SkillInstallSheet *sheet = screen->pendingSkillSheet();
    EXPECT_EQ(sheet->origin(), SkillOrigin::session("20260101-090000-aaaa0002"));
    EXPECT_EQ(sheet->nameField()->text(), "Refund helper");
    sheet->saveButton()->click();
    EXPECT_EQ(screen->installedBadgeText(), "Installed Refund helper");
    EXPECT_TRUE(waitUntil([&] { return screen->pendingSkillSheet() == nullptr; }));
    const std::optional<Skill> saved = SkillStore::loadSkill("refund-helper");
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->metadata.originSessionId, QStringLiteral("20260101-090000-aaaa0002"));
    EXPECT_EQ(model->skills().size(), 1);

    // The same name again: saving waits for "Overwrite".
    menuItem(screen->interviewMenu(), "Claude (Standard)")->trigger();
    watch->poll();
    watch->poll();
    ASSERT_TRUE(waitUntil([&] { return screen->pendingSkillSheet() != nullptr; }));
    EXPECT_TRUE(screen->pendingSkillSheet()->overwriteShown());
    EXPECT_FALSE(screen->pendingSkillSheet()->saveButton()->isEnabled());
    screen->pendingSkillSheet()->overwriteToggle()->setChecked(true);
    screen->pendingSkillSheet()->saveButton()->click();
    EXPECT_TRUE(waitUntil([&] { return screen->pendingSkillSheet() == nullptr; }));

    // Another session: the badge goes.
    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0001")));
    EXPECT_EQ(screen->installedBadgeText(), "");

    // The saved skill is in the Skills Library, among the skills made in Tandrel.
    auto *skillsHome = new SkillsHomeView(model.get());
    detail->setSkillsHome(skillsHome);
    ASSERT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    EXPECT_EQ(detail->currentScreen(), skillsHome);
    const SkillsListSections sections = skillsHome->list()->sections();
    ASSERT_EQ(sections.groups.size(), 1);
    EXPECT_EQ(sections.groups[0].key.title, "Created In Tandrel");
    ASSERT_EQ(sections.groups[0].skills.size(), 1);
    EXPECT_EQ(sections.groups[0].skills[0]->metadata.slug, "refund-helper");
}

TEST_F(LibraryScreensGuiTest, SwitchingSessionStopsTheWatchSoNoSkillGetsTheWrongOrigin)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0002")));
    SessionDetailView *screen = detail->sessionView();
    menuItem(screen->interviewMenu(), "Claude (Standard)")->trigger();
    screen->skillWatch()->setIntervalMs(3600 * 1000);
    const QString skill = SessionStore::folderFor("20260101-090000-aaaa0002") + "/out/SKILL.md";
    writeFile(skill, "# Late skill\n");
    screen->skillWatch()->poll();
    screen->skillWatch()->poll(); // found: the report is queued
    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0001")));
    EXPECT_EQ(screen, detail->sessionView());
    spinEventLoop();
    EXPECT_FALSE(screen->skillWatch()->isWatching());
    EXPECT_EQ(screen->pendingSkillSheet(), nullptr);

    // The project screen likewise, across projects.
    ASSERT_TRUE(model->navigate(LibrarySelection::project("p-close")));
    const size_t before = terminal.launches.size();
    menuItem(detail->projectView()->interviewMenu(), "Gemini Project (Fast & Free)")->trigger();
    ASSERT_TRUE(waitUntil([&] {
        return terminal.launches.size() > before && terminal.launches.back().title.startsWith("Gemini");
    }));
    EXPECT_EQ(terminal.launches.back().title, "Gemini Project Interview");
    EXPECT_TRUE(detail->projectView()->skillWatch()->isWatching());
    ASSERT_TRUE(model->navigate(LibrarySelection::project("p-empty")));
    EXPECT_FALSE(detail->projectView()->skillWatch()->isWatching());
}

TEST_F(LibraryScreensGuiTest, ProjectWatchOffersTheSkillWithTheProjectAsOrigin)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    ASSERT_TRUE(model->navigate(LibrarySelection::project("p-close")));
    ProjectDetailView *screen = detail->projectView();
    // Left over from an earlier interview: offered once the new watch has seen it twice.
    writeFile(ProjectStore::folderFor("p-close") + "/out/SKILL.md", "---\nname: Quarter close\n---\nSteps\n");
    menuItem(screen->interviewMenu(), "Claude Project (Standard)")->trigger();
    screen->skillWatch()->setIntervalMs(20);
    ASSERT_TRUE(waitUntil([&] { return screen->pendingSkillSheet() != nullptr; }));
    EXPECT_EQ(screen->pendingSkillSheet()->origin(), SkillOrigin::project("p-close"));
    screen->pendingSkillSheet()->saveButton()->click();
    EXPECT_EQ(screen->installedBadgeText(), "Installed Quarter close");
    EXPECT_EQ(SkillStore::loadSkill("quarter-close")->metadata.originProjectId, QStringLiteral("p-close"));
    EXPECT_FALSE(screen->skillWatch()->isWatching());
}

TEST_F(LibraryScreensGuiTest, SessionRenameAndDeleteFromTheScreen)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    ASSERT_TRUE(model->navigate(LibrarySelection::session("20260101-090000-aaaa0002")));
    SessionDetailView *screen = detail->sessionView();
    menuItem(screen->moreMenu(), "Rename")->trigger();
    NameSheet *sheet = screen->renameSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), "20260101-090000-aaaa0002");
    sheet->saveButton()->click(); // the id becomes the name
    EXPECT_EQ(screen->headerTitle(), "20260101-090000-aaaa0002");
    EXPECT_EQ(screen->headerIdLine(), "20260101-090000-aaaa0002");

    menuItem(screen->moreMenu(), "Delete")->trigger();
    QMessageBox *box = screen->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete 20260101-090000-aaaa0002?");
    boxButton(box, "Delete Workflow")->click();
    EXPECT_FALSE(QFileInfo::exists(SessionStore::folderFor("20260101-090000-aaaa0002")));
    EXPECT_EQ(detail->currentScreen(), detail->emptyLibraryView());
}

TEST_F(LibraryScreensGuiTest, NameSheetHandsOverTheTextAsTyped)
{
    QStringList saved;
    NameSheet sheet("Rename SOP", "SOP name", "Old", [&](const QString &name) { saved << name; });
    sheet.show();
    EXPECT_EQ(sheet.field()->placeholderText(), "SOP name");
    EXPECT_GE(sheet.field()->minimumWidth(), 320);
    sheet.field()->setText("  spaced  ");
    sheet.saveButton()->click();
    EXPECT_EQ(saved, QStringList({ "  spaced  " }));
    EXPECT_FALSE(sheet.isVisible());

    NameSheet empty("New Project", "Project name", "", [&](const QString &name) { saved << name; });
    empty.show();
    QTest::keyClick(empty.field(), Qt::Key_Return);
    EXPECT_EQ(saved, QStringList({ "  spaced  ", "" }));

    NameSheet cancelled("New Project", "Project name", "x", [&](const QString &name) { saved << name; });
    cancelled.show();
    QTest::keyClick(cancelled.field(), Qt::Key_Escape);
    EXPECT_FALSE(cancelled.isVisible());
    EXPECT_EQ(saved.size(), 2);

    NameSheet suggested(
        "New Project", "Project name", "Untitled Project", [&](const QString &name) { saved << name; });
    suggested.show();
    QTest::keyClicks(suggested.field(), "Launch");
    QTest::keyClick(suggested.field(), Qt::Key_Return);
    EXPECT_EQ(saved.last(), "Launch");
}

// A screen plugged in as a maker is built once, on its first visit (or when
// asked for), and then kept; the others are never built.
TEST_F(LibraryScreensGuiTest, PluggedInScreensAreBuiltOnTheirFirstVisit)
{
    writeFixtureLibrary();
    auto detail = makeDetail();
    QStringList built;
    const auto maker = [&built](const QString &name) {
        return [&built, name] {
            built << name;
            auto *screen = new QWidget;
            screen->setObjectName(name);
            return screen;
        };
    };
    detail->setSkillsHome(maker("skills"));
    detail->setPromptsHome(maker("prompts"));
    detail->setInstallTargets(maker("install"));
    QStringList followed;
    detail->setReviewBriefScreen(maker("brief"),
        [&followed](QWidget *, const Session &session) { followed << session.id; });
    EXPECT_TRUE(built.isEmpty());

    struct
    {
        LibrarySelection selection;
        QString screen;
    } visits[] = {
        { LibrarySelection::tag("finance"), "skills" },
        { LibrarySelection::session("20260101-090000-aaaa0001"), QString() },
        { LibrarySelection::favourites(), "skills" },
        { LibrarySelection::session("20260101-090000-aaaa0005"), "brief" },
        { LibrarySelection::session("20260101-090000-aaaa0006"), "brief" },
    };
    for (const auto &visit : visits) {
        ASSERT_TRUE(model->navigate(visit.selection)) << visit.selection.debugText().toStdString();
        if (!visit.screen.isEmpty()) {
            ASSERT_TRUE(detail->currentScreen());
            EXPECT_EQ(detail->currentScreen()->objectName(), visit.screen);
            EXPECT_TRUE(detail->currentScreen()->isVisible());
        }
    }
    EXPECT_EQ(built, QStringList({ "skills", "brief" }));
    EXPECT_EQ(followed, QStringList({ "20260101-090000-aaaa0005", "20260101-090000-aaaa0006" }));

    // Asking for a screen builds it without showing it; its visit then finds it.
    QWidget *prompts = detail->promptsHome();
    ASSERT_TRUE(prompts);
    EXPECT_EQ(prompts->objectName(), "prompts");
    EXPECT_FALSE(prompts->isVisible());
    ASSERT_TRUE(model->navigate(LibrarySelection::prompt("p")));
    EXPECT_EQ(detail->currentScreen(), prompts);
    EXPECT_EQ(built, QStringList({ "skills", "brief", "prompts" }));

    // A screen plugged in directly replaces one still waiting to be built.
    auto *install = new QWidget;
    detail->setInstallTargets(install);
    ASSERT_TRUE(model->navigate(LibrarySelection::installTargets()));
    EXPECT_EQ(detail->currentScreen(), install);
    EXPECT_EQ(built, QStringList({ "skills", "brief", "prompts" }));
}

} // namespace
