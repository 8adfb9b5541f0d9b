#include "LibraryBrowserFixture.h"

#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPEditorModel.h"
#include "Support/DrawnText.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Library/FullDiskNotice.h"
#include "UI/Library/SessionDetailView.h"

#include <QTextBrowser>
#include <gtest/gtest.h>

namespace {

// One session as it lies in the library when opened.
struct Opened
{
    const char *name;
    SessionKind kind;
    bool diskFull; // meta.json says "cutShort": "diskFull"
    bool documents; // sop.json / process.md were written
};

class DiskFullRememberedGuiTest : public tandrel::test::LibraryBrowserFixture,
                                  public ::testing::WithParamInterface<Opened>
{
protected:
    Session prepare()
    {
        const Opened &opened = GetParam();
        Session session = writeSession(QStringLiteral("20260101-090000-aaaa0042"), opened.kind, 42000);
        Session::writeMeta(session, true, QDateTime::fromSecsSinceEpoch(42060, Qt::UTC),
            opened.diskFull ? std::optional(SessionMeta::cutShortByFullDisk) : std::nullopt);
        if (opened.documents) {
            if (opened.kind == SessionKind::sop)
                SOPDocBuilder::save(tandrel::test::sopWithSteps(QStringLiteral("Refund an order"),
                                        { QStringLiteral("Open the order") }),
                    session);
            else
                RecordFile::writeText(session.filePath(QStringLiteral("process.md")),
                    QStringLiteral("# Process\n\n- a click\n"));
        }
        return session;
    }
};

// The notice is there whenever the disk cut the capture short, with or without
// the documents that finishing managed to write, and never otherwise.
TEST_P(DiskFullRememberedGuiTest, TheNoticeFollowsTheMarkNotTheDocuments)
{
    const Opened &opened = GetParam();
    const Session session = prepare();
    QString unavailableText;
    QString draftText;
    QString noticeText; // the notice's text as the screen shows it
    bool noticeShown = false;
    std::unique_ptr<QWidget> screen;
    if (opened.kind == SessionKind::sop) {
        auto view = std::make_unique<SOPDetailView>(session, model.get(), coordinator.get());
        view->resize(900, 700);
        view->show();
        ASSERT_EQ(view->editor()->document().has_value(), opened.documents);
        noticeShown = view->fullDiskNotice()->isVisible();
        noticeText = view->fullDiskNotice()->QLabel::text(); // what the label shows, not the constant
        if (view->unavailableState()->isVisible())
            unavailableText = view->unavailableDescription()->text();
        screen = std::move(view);
    } else {
        auto view = std::make_unique<SessionDetailView>(model.get(), coordinator.get());
        view->resize(900, 700);
        view->show();
        view->setSession(session);
        noticeShown = view->fullDiskNotice()->isVisible();
        noticeText = view->fullDiskNotice()->QLabel::text(); // what the label shows, not the constant
        draftText = view->draftView()->toPlainText();
        screen = std::move(view);
    }

    const QString said = noticeShown ? noticeText : unavailableText + draftText;
    EXPECT_EQ(said.contains(QStringLiteral("the disk was full")), opened.diskFull)
        << opened.name << ": " << said.toStdString();
    // And a person reads it in what the screen paints.
    const QString painted = tandrel::test::textPaintedBy(screen.get());
    EXPECT_EQ(painted.contains(QStringLiteral("the disk was full")), opened.diskFull)
        << opened.name << ": " << painted.toStdString();
    // One place says it: the notice above the documents, or the place they would be.
    EXPECT_EQ(noticeShown, opened.diskFull && opened.documents) << opened.name;
    if (opened.documents && opened.kind == SessionKind::workflow) {
        EXPECT_TRUE(draftText.contains(QStringLiteral("a click"))) << draftText.toStdString();
    }
}

INSTANTIATE_TEST_SUITE_P(Sessions, DiskFullRememberedGuiTest,
    ::testing::Values(Opened { "sopWithDocuments", SessionKind::sop, true, true },
        Opened { "sopWithoutDocuments", SessionKind::sop, true, false },
        Opened { "workflowWithDocuments", SessionKind::workflow, true, true },
        Opened { "workflowWithoutDocuments", SessionKind::workflow, true, false },
        Opened { "ordinarySop", SessionKind::sop, false, true },
        Opened { "ordinaryWorkflow", SessionKind::workflow, false, true }),
    [](const ::testing::TestParamInfo<Opened> &info) { return std::string(info.param.name); });

} // namespace
