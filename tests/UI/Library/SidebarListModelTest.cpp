#include "UI/Library/SidebarListModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <functional>

namespace {

Session recording(const QString &id, SessionKind kind, qint64 createdAt, std::optional<QString> name = {})
{
    Session session;
    session.id = id;
    session.kind = kind;
    session.createdAt = QDateTime::fromSecsSinceEpoch(createdAt, Qt::UTC);
    session.folder = QStringLiteral("/nonexistent/sessions/") + id;
    session.name = std::move(name);
    return session;
}

ProjectStep step(const QString &id, ProjectStepStatus status, QStringList dependsOn = {},
    std::optional<QString> sessionId = std::nullopt)
{
    ProjectStep step;
    step.id = id;
    step.name = id;
    step.status = status;
    step.dependsOn = std::move(dependsOn);
    step.sessionId = std::move(sessionId);
    return step;
}

SidebarContent baseContent()
{
    SidebarContent content;
    content.visibleSkillCount = 2;
    content.promptCount = 1;
    Project project;
    project.id = QStringLiteral("p1");
    project.name = QStringLiteral("Launch");
    project.steps
        = { step("draft", ProjectStepStatus::complete), step("ship", ProjectStepStatus::draft, { "draft" }) };
    content.projects = { project };
    content.expandedProjectIDs = { QStringLiteral("p1") };
    content.sessions = {
        recording("w3", SessionKind::workflow, 3000),
        recording("s2", SessionKind::sop, 2000, QStringLiteral("Close")),
        recording("w1", SessionKind::workflow, 1000, QStringLiteral("Refund")),
        recording("b1", SessionKind::webFeedback, 500),
    };
    return content;
}

// Everything a row shows except what is read at paint time.
QStringList describe(const SidebarListModel &model)
{
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const SidebarRow row = model.row(i);
        rows << QStringLiteral("%1|%2|%3|%4|%5|%6|%7")
                    .arg(int(row.kind))
                    .arg(row.title, row.symbol, row.trailing,
                        row.selection ? row.selection->debugText() : QString())
                    .arg(int(row.isExpanded))
                    .arg(row.kind == SidebarRow::Kind::session ? QString() : row.caption);
    }
    return rows;
}

struct Change
{
    const char *what;
    std::function<void(SidebarContent &)> apply;
    int rowsRemoved;
    int rowsInserted;
    // Rows announced as changed (in the new numbering), beyond inserted ones.
    QList<int> changedRows;
};

// A new content changes only the rows that differ; whatever it changes, the
// model then reads exactly like one built from that content.
TEST(SidebarListModelTest, NewContentChangesOnlyTheRowsThatDiffer)
{
    // Rows of the base: 0 Libraries, 1 Skills, 2 Prompts, 3 Builder, 4 Skill Creator, 5 Install,
    // 6 Projects, 7 New Project, 8 Launch, 9 draft, 10 ship, 11 SOPs, 12 Close, 13 Workflows,
    // 14 w3, 15 w1, 16 Review Briefs, 17 b1.
    const QList<Change> changes = {
        { "nothing", [](SidebarContent &) {}, 0, 0, {} },
        { "a newer workflow",
            [](SidebarContent &c) { c.sessions.prepend(recording("w4", SessionKind::workflow, 4000)); }, 0, 1,
            {} },
        { "a workflow renamed", [](SidebarContent &c) { c.sessions[0].name = QStringLiteral("Payroll"); }, 0,
            0, { 14 } },
        { "the only SOP deleted", [](SidebarContent &c) { c.sessions.removeAt(1); }, 1, 1, {} },
        { "a project folded", [](SidebarContent &c) { c.expandedProjectIDs.clear(); }, 2, 0, { 8 } },
        { "a step completed, so the next is no longer blocked",
            [](SidebarContent &c) { c.projects[0].steps[0].status = ProjectStepStatus::draft; }, 0, 0,
            { 8, 9, 10 } },
        { "a workflow linked to a step leaves Workflows",
            [](SidebarContent &c) { c.projects[0].steps[1].sessionId = QStringLiteral("w1"); }, 1, 0,
            { 8, 9, 10 } },
        { "a skill added", [](SidebarContent &c) { c.visibleSkillCount = 3; }, 0, 0, { 1 } },
        // From the first section that differs to the last: the four recordings and the
        // Workflows header go, then three empty texts and the header come back.
        { "every recording gone", [](SidebarContent &c) { c.sessions.clear(); }, 6, 5, {} },
    };
    for (const Change &change : changes) {
        SCOPED_TRACE(change.what);
        SidebarListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setContent(baseContent());
        ASSERT_EQ(model.rowCount(), 18);
        ASSERT_EQ(model.row(14).title, "w3");

        SidebarContent next = baseContent();
        change.apply(next);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setContent(next);

        int removedRows = 0;
        for (const QList<QVariant> &signal : removed)
            removedRows += signal[2].toInt() - signal[1].toInt() + 1;
        int insertedRows = 0;
        for (const QList<QVariant> &signal : inserted)
            insertedRows += signal[2].toInt() - signal[1].toInt() + 1;
        QList<int> changedRows;
        for (const QList<QVariant> &signal : changed) {
            for (int row = signal[0].toModelIndex().row(); row <= signal[1].toModelIndex().row(); ++row)
                changedRows << row;
        }
        EXPECT_EQ(reset.count(), 0);
        EXPECT_EQ(removedRows, change.rowsRemoved);
        EXPECT_EQ(insertedRows, change.rowsInserted);
        EXPECT_EQ(changedRows, change.changedRows);

        SidebarListModel fresh;
        fresh.setContent(next);
        EXPECT_EQ(describe(model), describe(fresh));
    }
}

TEST(SidebarListModelTest, RowsOfARecordingSectionKeepTheLibraryOrderAndPickTheirKind)
{
    SidebarListModel model;
    model.setClock([] { return QDateTime::fromSecsSinceEpoch(3000 + 2 * 3600, Qt::UTC); });
    model.setContent(baseContent());
    const int w3 = model.rowOf(LibrarySelection::session("w3"));
    const int w1 = model.rowOf(LibrarySelection::session("w1"));
    ASSERT_GE(w3, 0);
    EXPECT_EQ(w1, w3 + 1);
    const SidebarRow unnamed = model.row(w3);
    EXPECT_EQ(unnamed.symbol, "bolt.fill");
    EXPECT_EQ(unnamed.caption, "2 hours ago");
    const SidebarRow named = model.row(w1);
    EXPECT_EQ(named.title, "Refund");
    EXPECT_EQ(named.caption, "w1");
    EXPECT_TRUE(named.monospacedCaption);
    const SidebarRow brief = model.row(model.rowOf(LibrarySelection::session("b1")));
    EXPECT_EQ(brief.symbol, "eye.fill");
    EXPECT_EQ(model.row(model.rowOf(LibrarySelection::projectStep("p1", "ship"))).level, 2);
    EXPECT_EQ(model.rowOf(LibrarySelection::session("missing")), -1);

    // Only rows that can be chosen take part in selection and keyboard moves.
    for (int i = 0; i < model.rowCount(); ++i) {
        const bool selectable = model.flags(model.index(i)) & Qt::ItemIsSelectable;
        EXPECT_EQ(selectable, model.selection(i).has_value()) << i;
        EXPECT_EQ(bool(model.flags(model.index(i)) & Qt::ItemIsEnabled), selectable) << i;
    }
    EXPECT_EQ(model.data(model.index(w1), Qt::AccessibleTextRole).toString(), "Refund");
    EXPECT_EQ(model.data(model.index(w1), Qt::ToolTipRole).toString(),
        "Select this item. Right-click to rename or delete it.");
}

} // namespace
