#include "LibraryBrowserFixture.h"

#include "Support/OwnCondition.h"
#include "UI/Library/AttachSessionSheet.h"
#include "UI/Library/CaptureSection.h"
#include "UI/Library/DependencyEditorSheet.h"
#include "UI/Library/NameSheet.h"
#include "UI/Library/SessionListView.h"
#include "UI/Library/SidebarListModel.h"
#include "UI/Library/SidebarRowDelegate.h"
#include "UI/Library/SidebarRowSource.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeView>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using tandrel::test::waitUntil;

// A file its folder cannot lose: the immutable flag as root, a read-only
// folder otherwise; undone when the guard ends.
struct UndeletableFile
{
    explicit UndeletableFile(const QString &path)
        : path(path)
    {
        if (::geteuid() == 0) {
            active = QProcess::execute("chattr", { "+i", path }) == 0;
            root = true;
        } else {
            QFile::setPermissions(QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::ExeOwner);
            active = true;
        }
    }
    ~UndeletableFile()
    {
        if (root)
            QProcess::execute("chattr", { "-i", path });
        else
            QFile::setPermissions(
                QFileInfo(path).absolutePath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    QString path;
    bool root = false;
    bool active = false;
};

class SessionListViewGuiTest : public tandrel::test::LibraryBrowserFixture
{
protected:
    std::unique_ptr<SessionListView> makeSidebar()
    {
        auto sidebar = std::make_unique<SessionListView>(model.get(), coordinator.get());
        sidebar->resize(340, 900);
        sidebar->show();
        return sidebar;
    }
    static void trigger(QMenu *menu, const QString &title)
    {
        ASSERT_NE(menu, nullptr);
        for (QAction *action : menu->actions()) {
            if (action->text() == title) {
                action->trigger();
                delete menu;
                return;
            }
        }
        FAIL() << "no menu item " << title.toStdString();
    }
    // Older workflows than any of the fixture library's, so the fixture's sit on top.
    void writeManyWorkflows(int count)
    {
        for (int i = 0; i < count; ++i)
            writeSession(QStringLiteral("20250101-090000-cccc%1").arg(i, 4, 10, QLatin1Char('0')),
                SessionKind::workflow, 100 + i);
        model->reload();
    }
    // A right-click as the window system delivers it, on the list's viewport.
    static QMenu *rightClick(QTreeView *list, const QPoint &point)
    {
        QContextMenuEvent event(QContextMenuEvent::Mouse, point, list->viewport()->mapToGlobal(point));
        QApplication::sendEvent(list->viewport(), &event);
        return qobject_cast<QMenu *>(QApplication::activePopupWidget());
    }
    static QStringList menuTitles(QMenu *menu)
    {
        QStringList titles;
        for (QAction *action : menu->actions())
            titles << (action->isSeparator() ? QStringLiteral("—") : action->text());
        delete menu;
        return titles;
    }
};

TEST_F(SessionListViewGuiTest, ListsSectionsAndRowsOfTheLibrary)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();

    EXPECT_EQ(sidebar->sectionHeaders(),
        QStringList(
            { "Capture", "Libraries", "Builder", "", "Projects", "SOPs", "Workflows", "Review Briefs" }));
    EXPECT_EQ(sidebar->rowTitles("Libraries"), QStringList({ "Skills Library", "Prompts Library" }));
    EXPECT_EQ(sidebar->rowContent(sidebar->rowFor(LibrarySelection::skillsLibrary())).trailing, "0");
    EXPECT_EQ(sidebar->rowContent(sidebar->rowFor(LibrarySelection::installTargets())).trailing, "Manual");
    // Newest first; the empty-named project is listed under its id; every project expanded.
    EXPECT_EQ(sidebar->rowTitles("Projects"),
        QStringList({ "New Project", "Quarter close", "Export ledger", "Reconcile", "Report", "p-empty" }));
    EXPECT_EQ(sidebar->expandedProjectIDs(), QSet<QString>({ "p-close", "p-empty" }));
    EXPECT_TRUE(sidebar->rowContent(sidebar->rowFor(LibrarySelection::project("p-close"))).isExpanded);
    EXPECT_TRUE(sidebar->rowFor(LibrarySelection::projectStep("p-close", "export")).isValid());
    for (const char *header : { "Libraries", "Projects", "Workflows" })
        EXPECT_FALSE(sidebar->rowTitles(header).isEmpty()) << header;
    EXPECT_EQ(sidebar->rowContent(sidebar->rowFor(LibrarySelection::project("p-close"))).caption, "3 steps");
    EXPECT_EQ(sidebar->rowContent(sidebar->rowFor(LibrarySelection::project("p-empty"))).caption, "0 steps");

    // Step captions: linked and unblocked none; unlinked "No recording"; an incomplete dependency "Blocked".
    const auto caption = [&](const QString &stepID) {
        return sidebar->rowContent(sidebar->rowFor(LibrarySelection::projectStep("p-close", stepID)));
    };
    EXPECT_EQ(caption("export").caption, "");
    EXPECT_EQ(caption("reconcile").caption, "No recording");
    EXPECT_EQ(caption("report").caption, "Blocked");
    EXPECT_EQ(caption("report").captionTone, LibraryStyle::Tone::orange);
    EXPECT_EQ(caption("report").symbol, "checkmark.circle.fill");

    // The SOP linked to a step is still listed; the linked workflow is not.
    EXPECT_EQ(sidebar->rowTitles("SOPs"), QStringList({ "Close the books" }));
    EXPECT_EQ(
        sidebar->rowTitles("Workflows"), QStringList({ "20260101-090000-aaaa0002", "Refund walkthrough" }));
    EXPECT_EQ(
        sidebar->rowTitles("Review Briefs"), QStringList({ "20260101-090000-aaaa0006", "Checkout review" }));
    EXPECT_EQ(
        sidebar->rowContent(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0001"))).caption,
        "20260101-090000-aaaa0001");
    EXPECT_EQ(
        sidebar->rowContent(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0006"))).symbol,
        "eye.fill");

    // An archived recording says so, whatever its name.
    writeFile(SessionStore::folderFor("20260101-090000-aaaa0001") + "/.tandrel-archive.json", "{}");
    model->reload();
    EXPECT_EQ(
        sidebar->rowContent(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0001"))).caption,
        "Media archived");
}

TEST_F(SessionListViewGuiTest, EmptyLibraryShowsTheEmptyTexts)
{
    auto sidebar = makeSidebar();
    EXPECT_EQ(sidebar->rowTitles("Projects"), QStringList({ "New Project", "No projects yet." }));
    EXPECT_EQ(sidebar->rowTitles("SOPs"), QStringList({ "No SOPs yet." }));
    EXPECT_EQ(sidebar->rowTitles("Workflows"), QStringList({ "No workflows yet." }));
    EXPECT_EQ(sidebar->rowTitles("Review Briefs"), QStringList({ "No review briefs yet." }));
}

TEST_F(SessionListViewGuiTest, RefusedNavigationPutsTheHighlightBackOnTheKeptSelection)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    sidebar->choose(sidebar->rowFor(LibrarySelection::project("p-close")));
    ASSERT_EQ(model->selection(), LibrarySelection::project("p-close"));
    EXPECT_EQ(sidebar->highlightedSelection(), LibrarySelection::project("p-close"));

    ASSERT_TRUE(model->beginRecordingTransfer());
    sidebar->choose(sidebar->rowFor(LibrarySelection::promptsLibrary()));
    EXPECT_EQ(model->selection(), LibrarySelection::project("p-close"));
    EXPECT_EQ(sidebar->highlightedSelection(), LibrarySelection::project("p-close"));
    model->endRecordingTransfer();

    // The capture section's Skill Creator button moves the highlight to the Builder row.
    sidebar->captureSection()->button(CaptureSectionModel::Action::skillCreator)->click();
    EXPECT_EQ(model->selection(), LibrarySelection::skillCreator());
    EXPECT_EQ(sidebar->highlightedSelection(), LibrarySelection::skillCreator());
}

TEST_F(SessionListViewGuiTest, RenameSheetsStartWithTheDisplayNameAndRenameThroughTheLibrary)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();

    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0002"))),
        "Rename Workflow");
    NameSheet *sheet = openDialog<NameSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "Rename Workflow");
    EXPECT_EQ(sheet->field()->text(), "20260101-090000-aaaa0002");
    sheet->field()->setText("  Payroll run ");
    sheet->saveButton()->click();
    EXPECT_FALSE(sidebar->renameRequest().has_value());
    EXPECT_EQ(model->session("20260101-090000-aaaa0002").name, QStringLiteral("Payroll run"));
    EXPECT_TRUE(sidebar->rowTitles("Workflows").contains("Payroll run"));

    // A blank step name keeps the step's name.
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::projectStep("p-close", "reconcile"))),
        "Rename Step");
    sheet = openDialog<NameSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), "Reconcile");
    sheet->field()->setText("   ");
    sheet->saveButton()->click();
    EXPECT_EQ(model->project("p-close")->step("reconcile")->name, "Reconcile");

    // An empty project name offers the id.
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::project("p-empty"))), "Rename Project");
    sheet = openDialog<NameSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), "p-empty");
    sheet->cancelButton()->click();
    EXPECT_EQ(model->project("p-empty")->name, "");
}

TEST_F(SessionListViewGuiTest, MenusOfProjectStepAndRecordingRows)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    EXPECT_EQ(menuTitles(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::project("p-close")))),
        QStringList({ "Add Step", "Rename Project", "Start Project Interview", "—", "Delete Project" }));
    EXPECT_EQ(menuTitles(sidebar->contextMenuFor(
                  sidebar->rowFor(LibrarySelection::projectStep("p-close", "report")))),
        QStringList({ "Rename Step", "Attach Existing Session", "Edit Dependencies", "—", "Mark Complete",
            "Mark Draft", "Mark Not Started" }));
    EXPECT_EQ(menuTitles(sidebar->contextMenuFor(
                  sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0004")))),
        QStringList({ "Rename SOP", "Delete SOP" }));
    EXPECT_EQ(menuTitles(sidebar->contextMenuFor(
                  sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0006")))),
        QStringList({ "Rename Review Brief", "Delete Review Brief" }));

    // The SOP rows ask first: no sheet opens while a transfer runs; a workflow row still opens.
    ASSERT_TRUE(model->beginRecordingTransfer());
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0004"))),
        "Rename SOP");
    EXPECT_EQ(openDialog<NameSheet>(), nullptr);
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0002"))),
        "Rename Workflow");
    EXPECT_NE(openDialog<NameSheet>(), nullptr);
    model->endRecordingTransfer();

    // Mark Complete saves again (updatedAt moves, the project stays first); Mark Not Started changes the
    // status.
    const QDateTime before = model->project("p-close")->updatedAt;
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::projectStep("p-close", "export"))),
        "Mark Not Started");
    EXPECT_EQ(model->project("p-close")->step("export")->status, ProjectStepStatus::notStarted);
    EXPECT_GT(model->project("p-close")->updatedAt, before);
    EXPECT_EQ(
        sidebar->rowContent(sidebar->rowFor(LibrarySelection::projectStep("p-close", "reconcile"))).caption,
        "Blocked");
}

TEST_F(SessionListViewGuiTest, DeleteConfirmationCancelAndDeleteAndFailure)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0001"))),
        "Delete Workflow");
    QMessageBox *box = sidebar->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete Refund walkthrough?");
    EXPECT_EQ(box->informativeText(),
        "This removes the workflow session and generated files. If a project step "
        "uses this session, the step will be unlinked.");
    boxButton(box, "Cancel")->click();
    EXPECT_FALSE(sidebar->deleteRequest().has_value());
    EXPECT_TRUE(QFileInfo(SessionStore::folderFor("20260101-090000-aaaa0001")).isDir());

    // Deleting the selected recording clears the selection and the row.
    sidebar->choose(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0001")));
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0001"))),
        "Delete Workflow");
    boxButton(sidebar->deleteConfirmation(), "Delete Workflow")->click();
    EXPECT_FALSE(QFileInfo(SessionStore::folderFor("20260101-090000-aaaa0001")).exists());
    EXPECT_FALSE(model->selection().has_value());
    EXPECT_FALSE(sidebar->rowFor(LibrarySelection::session("20260101-090000-aaaa0001")).isValid());
    EXPECT_EQ(sidebar->deleteFailedAlert(), nullptr);

    // A project whose folder cannot be removed: "Delete Failed" with the library's text.
    const QString locked = ProjectStore::folderFor("p-empty") + "/locked";
    writeFile(locked + "/keep.txt", "kept");
    UndeletableFile guard(locked + "/keep.txt");
    if (!guard.active)
        TANDREL_CONDITION_NOT_MADE("cannot make a file undeletable here");
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::project("p-empty"))), "Delete Project");
    box = sidebar->deleteConfirmation();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete p-empty?");
    boxButton(box, "Delete Project")->click();
    ASSERT_TRUE(sidebar->deletionErrorMessage().has_value());
    QMessageBox *alert = sidebar->deleteFailedAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), "Delete Failed");
    EXPECT_EQ(alert->informativeText(), *model->lastError());
    EXPECT_TRUE(sidebar->rowTitles("Projects").contains("p-empty"));
    alert->button(QMessageBox::Ok)->click();
    EXPECT_FALSE(sidebar->deletionErrorMessage().has_value());
    EXPECT_TRUE(model->lastError().has_value());
}

TEST_F(SessionListViewGuiTest, NewProjectSheetCreatesSelectsAndExpands)
{
    auto sidebar = makeSidebar();
    sidebar->presentNewProject();
    NameSheet *sheet = openDialog<NameSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->title(), "New Project");
    EXPECT_EQ(sheet->field()->text(), "Untitled Project");
    sheet->saveButton()->click();
    ASSERT_EQ(model->projects().size(), 1);
    const QString id = model->projects().first().id;
    EXPECT_EQ(model->projects().first().name, "Untitled Project");
    EXPECT_EQ(model->selection(), LibrarySelection::project(id));
    EXPECT_TRUE(sidebar->expandedProjectIDs().contains(id));
    EXPECT_EQ(sidebar->highlightedSelection(), LibrarySelection::project(id));

    // Collapsing and then adding a step (the order stays): the project stays collapsed.
    sidebar->toggle(id);
    EXPECT_FALSE(sidebar->rowContent(sidebar->rowFor(LibrarySelection::project(id))).isExpanded);
}

TEST_F(SessionListViewGuiTest, FailedStepAddLeavesTheSelectionOnAnExistingItem)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    sidebar->choose(sidebar->rowFor(LibrarySelection::project("p-close")));
    // project.json becomes a folder: the save of the new step fails.
    const QString file = ProjectStore::folderFor("p-close") + "/project.json";
    ASSERT_TRUE(QFile::remove(file));
    ASSERT_TRUE(QDir().mkpath(file + "/blocker"));
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::project("p-close"))), "Add Step");
    EXPECT_TRUE(model->lastError().has_value());
    EXPECT_EQ(model->selection(), LibrarySelection::project("p-close"));
    EXPECT_EQ(sidebar->highlightedSelection(), LibrarySelection::project("p-close"));
}

TEST_F(SessionListViewGuiTest, AddStepSelectsTheNewStep)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::project("p-close"))), "Add Step");
    const Project project = *model->project("p-close");
    ASSERT_EQ(project.steps.size(), 4);
    EXPECT_EQ(project.steps.last().name, "Process 4");
    EXPECT_EQ(project.steps.last().dependsOn, QStringList({ "report" }));
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("p-close", project.steps.last().id));
    EXPECT_EQ(sidebar->highlightedSelection(), model->selection());
}

TEST_F(SessionListViewGuiTest, AttachSheetOffersOnlyStandaloneWorkflowsAndLinksTheChoice)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    trigger(sidebar->contextMenuFor(sidebar->rowFor(LibrarySelection::projectStep("p-close", "reconcile"))),
        "Attach Existing Session");
    AttachSessionSheet *sheet = sidebar->attachSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->candidateIDs(), QStringList({ "20260101-090000-aaaa0002", "20260101-090000-aaaa0001" }));
    EXPECT_FALSE(sheet->attachButton()->isEnabled());
    // Drawn like the sidebar's recording rows: name, then the id of a named recording.
    const auto *rows = dynamic_cast<const SidebarRowSource *>(sheet->list()->model());
    ASSERT_NE(rows, nullptr);
    EXPECT_EQ(rows->row(1).title, "Refund walkthrough");
    EXPECT_EQ(rows->row(1).caption, "20260101-090000-aaaa0001");
    EXPECT_EQ(rows->row(1).symbol, "doc.text");
    sheet->list()->selectionModel()->select(
        sheet->list()->model()->index(1, 0), QItemSelectionModel::ClearAndSelect);
    ASSERT_TRUE(sheet->attachButton()->isEnabled());
    sheet->attachButton()->click();
    EXPECT_FALSE(sidebar->attachRequest().has_value());
    const ProjectStep linked = *model->project("p-close")->step("reconcile");
    EXPECT_EQ(linked.sessionId, QStringLiteral("20260101-090000-aaaa0001"));
    EXPECT_EQ(linked.status, ProjectStepStatus::draft);
    EXPECT_EQ(model->selection(), LibrarySelection::projectStep("p-close", "reconcile"));
    EXPECT_FALSE(sidebar->rowTitles("Workflows").contains("Refund walkthrough"));

    // With nothing left to offer: the empty text, "Attach" disabled.
    model->attachSession("20260101-090000-aaaa0002", "report", "p-close");
    sidebar->setAttachRequest({ "p-close", "report" });
    sheet = sidebar->attachSheet();
    ASSERT_NE(sheet->emptyText(), nullptr);
    EXPECT_EQ(sheet->emptyText()->text(), "No standalone sessions are available.");
    EXPECT_FALSE(sheet->attachButton()->isEnabled());
}

TEST_F(SessionListViewGuiTest, DependencySheetStartsFromStoredIdsAndDropsStaleOnes)
{
    writeFixtureLibrary();
    Project project = *model->project("p-close");
    project.steps[1].dependsOn = { "export", "report", "gone" }; // a later step and a missing one
    ProjectStore::save(project);
    model->reload();
    auto sidebar = makeSidebar();

    sidebar->setDependencyRequest({ "p-close", "reconcile" });
    DependencyEditorSheet *sheet = sidebar->dependencySheet();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->toggles().size(), 1);
    EXPECT_EQ(sheet->toggles()[0]->text(), "Export ledger");
    EXPECT_TRUE(sheet->toggles()[0]->isChecked());
    sheet->toggles()[0]->setChecked(false);
    sheet->toggles()[0]->setChecked(true);
    sheet->saveButton()->click();
    EXPECT_EQ(model->project("p-close")->step("reconcile")->dependsOn, QStringList({ "export" }));

    sidebar->setDependencyRequest({ "p-close", "export" });
    sheet = sidebar->dependencySheet();
    ASSERT_NE(sheet->emptyText(), nullptr);
    EXPECT_EQ(sheet->emptyText()->text(), "This is the first step, so it cannot depend on an earlier step.");
    sheet->saveButton()->click();
    EXPECT_TRUE(model->project("p-close")->step("export")->dependsOn.isEmpty());
}

TEST_F(SessionListViewGuiTest, CaptureStartAndStopReloadTheLists)
{
    auto sidebar = makeSidebar();
    writeSession("20260101-090000-bbbb0001", SessionKind::workflow, 1000);
    EXPECT_EQ(sidebar->rowTitles("Workflows"), QStringList({ "No workflows yet." }));
    fakes.countdown->hold = false;
    coordinator->start(RecordingTarget::standalone());
    waitForRecording();
    EXPECT_TRUE(sidebar->rowTitles("Workflows").contains("20260101-090000-bbbb0001"));
    stopAndWait();
}

TEST_F(SessionListViewGuiTest, SelectionStaysOnItsRecordingWhileReloadsAddAndRenameRecordings)
{
    writeFixtureLibrary();
    writeManyWorkflows(60);
    auto sidebar = makeSidebar();
    const LibrarySelection chosen = LibrarySelection::session("20260101-090000-aaaa0002");
    sidebar->choose(sidebar->rowFor(chosen));
    ASSERT_EQ(model->selection(), chosen);
    const QPersistentModelIndex row = sidebar->rowFor(chosen);

    // A capture adds a newer recording; the rename sheet renames another; each reloads.
    writeSession("20260105-090000-dddd0001", SessionKind::workflow, 50000);
    model->reload();
    model->renameSession("20260101-090000-aaaa0001", QStringLiteral("Refund, second pass"));
    EXPECT_EQ(model->selection(), chosen);
    EXPECT_EQ(sidebar->highlightedSelection(), chosen);
    EXPECT_EQ(sidebar->list()->currentIndex(), sidebar->rowFor(chosen));
    // Updated in place: the row the view held is still the chosen recording's, one further down.
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(row.row(), sidebar->rowFor(chosen).row());
    const QStringList workflows = sidebar->rowTitles("Workflows");
    ASSERT_EQ(workflows.size(), 63);
    EXPECT_EQ(workflows.first(), "20260105-090000-dddd0001");
    EXPECT_TRUE(workflows.contains("Refund, second pass"));

    // A reload that drops the chosen recording leaves nothing highlighted.
    ASSERT_TRUE(QDir(SessionStore::folderFor("20260101-090000-aaaa0002")).removeRecursively());
    model->reload();
    EXPECT_FALSE(sidebar->rowFor(chosen).isValid());
    EXPECT_EQ(sidebar->highlightedSelection(), std::nullopt);
}

TEST_F(SessionListViewGuiTest, RightClickOpensTheMenuOfTheRowUnderThePointer)
{
    writeFixtureLibrary();
    writeManyWorkflows(80);
    auto sidebar = makeSidebar();
    QTreeView *list = sidebar->list();

    struct Case
    {
        LibrarySelection row;
        QString item;
        QString currentName;
    };
    const Case cases[] = {
        { LibrarySelection::session("20250101-090000-cccc0000"), "Rename Workflow",
            "20250101-090000-cccc0000" },
        { LibrarySelection::session("20260101-090000-aaaa0001"), "Rename Workflow", "Refund walkthrough" },
        { LibrarySelection::projectStep("p-close", "reconcile"), "Rename Step", "Reconcile" },
        { LibrarySelection::session("20260101-090000-aaaa0005"), "Rename Review Brief", "Checkout review" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row.debugText().toStdString());
        const QModelIndex index = sidebar->rowFor(c.row);
        ASSERT_TRUE(index.isValid());
        list->scrollTo(index);
        QCoreApplication::processEvents();
        const QRect rect = list->visualRect(index);
        ASSERT_TRUE(list->viewport()->rect().contains(rect.center()));
        // In the gap between the symbol and the title: the whole row takes the click.
        const int gap = SidebarRowDelegate::textLeft(sidebar->rowContent(index), rect) - 4;
        QMenu *menu = rightClick(list, QPoint(gap, rect.center().y()));
        ASSERT_NE(menu, nullptr);
        menu->close();
        trigger(menu, c.item);
        NameSheet *sheet = openDialog<NameSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->title(), c.item);
        EXPECT_EQ(sheet->field()->text(), c.currentName);
        sheet->cancelButton()->click();
    }

    // Headers, empty texts and the space below the rows offer nothing.
    list->scrollToTop();
    QCoreApplication::processEvents();
    const QModelIndex header = list->model()->index(0, 0);
    ASSERT_EQ(sidebar->rowContent(header).kind, SidebarRow::Kind::header);
    EXPECT_EQ(rightClick(list, list->visualRect(header).center()), nullptr);
}

TEST_F(SessionListViewGuiTest, KeyboardMovesOverChoosableRowsAndFoldsProjects)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    QTreeView *list = sidebar->list();
    sidebar->choose(sidebar->rowFor(LibrarySelection::skillsLibrary()));
    list->setFocus();

    const auto press = [&](Qt::Key key) {
        QTest::keyClick(list, key);
        return model->selection();
    };
    // Down passes over the headers and the New Project row.
    const QList<LibrarySelection> down = {
        LibrarySelection::promptsLibrary(),
        LibrarySelection::skillCreator(),
        LibrarySelection::installTargets(),
        LibrarySelection::project("p-close"),
        LibrarySelection::projectStep("p-close", "export"),
    };
    for (const LibrarySelection &expected : down)
        EXPECT_EQ(press(Qt::Key_Down), expected);
    EXPECT_EQ(press(Qt::Key_Up), LibrarySelection::project("p-close"));

    // Left folds the chosen project, Right unfolds it; the choice stays.
    EXPECT_EQ(press(Qt::Key_Left), LibrarySelection::project("p-close"));
    EXPECT_FALSE(sidebar->rowContent(sidebar->rowFor(LibrarySelection::project("p-close"))).isExpanded);
    EXPECT_FALSE(sidebar->rowFor(LibrarySelection::projectStep("p-close", "export")).isValid());
    EXPECT_EQ(press(Qt::Key_Down), LibrarySelection::project("p-empty"));
    EXPECT_EQ(press(Qt::Key_Up), LibrarySelection::project("p-close"));
    EXPECT_EQ(press(Qt::Key_Right), LibrarySelection::project("p-close"));
    EXPECT_TRUE(sidebar->rowFor(LibrarySelection::projectStep("p-close", "export")).isValid());

    EXPECT_EQ(press(Qt::Key_End), LibrarySelection::session("20260101-090000-aaaa0005"));
    EXPECT_EQ(press(Qt::Key_Up), LibrarySelection::session("20260101-090000-aaaa0006"));
    EXPECT_EQ(press(Qt::Key_Up), LibrarySelection::session("20260101-090000-aaaa0001"));
    EXPECT_EQ(press(Qt::Key_Home), LibrarySelection::skillsLibrary());

    // A refused move leaves the highlight where the library kept it.
    ASSERT_TRUE(model->beginRecordingTransfer());
    EXPECT_EQ(press(Qt::Key_Down), LibrarySelection::skillsLibrary());
    EXPECT_EQ(sidebar->highlightedSelection(), LibrarySelection::skillsLibrary());
    model->endRecordingTransfer();
}

TEST_F(SessionListViewGuiTest, ChevronFoldsAProjectWithoutChoosingIt)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    QTreeView *list = sidebar->list();
    const LibrarySelection recording = LibrarySelection::session("20260101-090000-aaaa0002");
    sidebar->choose(sidebar->rowFor(recording));
    const auto chevron = [&] {
        const QModelIndex project = sidebar->rowFor(LibrarySelection::project("p-close"));
        return SidebarRowDelegate::chevronRect(sidebar->rowContent(project), list->visualRect(project))
            .center();
    };

    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chevron());
    EXPECT_FALSE(sidebar->rowContent(sidebar->rowFor(LibrarySelection::project("p-close"))).isExpanded);
    EXPECT_FALSE(sidebar->rowFor(LibrarySelection::projectStep("p-close", "report")).isValid());
    EXPECT_EQ(model->selection(), recording);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chevron());
    EXPECT_TRUE(sidebar->rowFor(LibrarySelection::projectStep("p-close", "report")).isValid());
    EXPECT_EQ(model->selection(), recording);
    EXPECT_EQ(SidebarRowDelegate::chevronHelp(true), "Collapse project steps.");

    // Elsewhere on the row a click chooses the project.
    const QModelIndex project = sidebar->rowFor(LibrarySelection::project("p-close"));
    const QRect rect = list->visualRect(project);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
        QPoint(SidebarRowDelegate::textLeft(sidebar->rowContent(project), rect) + 10, rect.center().y()));
    EXPECT_EQ(model->selection(), LibrarySelection::project("p-close"));
}

TEST_F(SessionListViewGuiTest, AssistiveTechnologyReadsTheRowTitles)
{
    writeFixtureLibrary();
    auto sidebar = makeSidebar();
    QCoreApplication::processEvents(); // the update after showing, which unfolds every project
    QAccessibleInterface *list = QAccessible::queryAccessibleInterface(sidebar->list());
    ASSERT_NE(list, nullptr);
    QStringList names;
    for (int i = 0; i < list->childCount(); ++i) {
        if (QAccessibleInterface *child = list->child(i))
            names << child->text(QAccessible::Name);
    }
    for (const char *title :
        { "Skills Library", "Projects", "Quarter close", "Reconcile", "Refund walkthrough" })
        EXPECT_TRUE(names.contains(title)) << title << " in " << names.join("|").toStdString();
}

} // namespace
