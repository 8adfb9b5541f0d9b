#include "LibraryModelFixture.h"

using tandrel::test::LibraryModelFixture;
using tandrel::test::SignalLog;

using LibraryModelNavigation = LibraryModelFixture;

TEST_F(LibraryModelNavigation, StartsWithNothingSelected)
{
    auto model = makeModel();
    EXPECT_FALSE(model->selection().has_value());
    EXPECT_FALSE(model->selectedRecordingID().has_value());
}

TEST_F(LibraryModelNavigation, ChangesTheSelectionAndAnnouncesIt)
{
    auto model = makeModel();
    SignalLog log(*model);
    EXPECT_TRUE(model->navigate(LibrarySelection::skillsLibrary()));
    EXPECT_EQ(model->selection(), LibrarySelection::skillsLibrary());
    EXPECT_EQ(log.text(), SignalLog::text(QStringList { "selection" }));
    EXPECT_TRUE(model->navigate(std::nullopt));
    EXPECT_FALSE(model->selection().has_value());
}

TEST_F(LibraryModelNavigation, SameValueIsAcceptedWithoutAskingTheEditor)
{
    auto model = makeModel();
    const QUuid token = registerFailingEditor();
    EXPECT_TRUE(model->navigate(std::nullopt)) << "empty to empty";
    EXPECT_EQ(flushCalls, 0);

    coordinator.unregister(token);
    ASSERT_TRUE(model->navigate(LibrarySelection::prompt("p")));
    ASSERT_TRUE(model->beginRecordingTransfer());
    registerFailingEditor();
    flushCalls = 0;
    SignalLog log(*model);
    EXPECT_TRUE(model->navigate(LibrarySelection::prompt("p")))
        << "same value, transfer running, editor failing";
    EXPECT_EQ(flushCalls, 0);
    EXPECT_TRUE(log.names.isEmpty()) << "no change is announced";
}

TEST_F(LibraryModelNavigation, RefusedWhileATransferRunsEvenToClear)
{
    auto model = makeModel();
    ASSERT_TRUE(model->navigate(LibrarySelection::session("s1")));
    ASSERT_TRUE(model->beginRecordingTransfer());
    EXPECT_FALSE(model->navigate(LibrarySelection::skillCreator()));
    EXPECT_FALSE(model->navigate(std::nullopt));
    EXPECT_EQ(model->selection(), LibrarySelection::session("s1"));
    EXPECT_FALSE(model->lastError().has_value());
    model->endRecordingTransfer();
    EXPECT_TRUE(model->navigate(LibrarySelection::skillCreator()));
}

TEST_F(LibraryModelNavigation, RefusedByAPendingSaveThenAllowedAfterFlush)
{
    auto model = makeModel();
    registerFailingEditor();
    EXPECT_FALSE(model->navigate(LibrarySelection::installTargets()));
    EXPECT_FALSE(model->navigate(LibrarySelection::installTargets()));
    EXPECT_FALSE(model->selection().has_value());
    EXPECT_EQ(flushCalls, 2);
    EXPECT_EQ(recoveryCalls, 2) << "the recovery attempt runs once per call";
    EXPECT_FALSE(model->lastError().has_value());

    registerSavingEditor();
    EXPECT_TRUE(model->navigate(LibrarySelection::installTargets()));
    EXPECT_EQ(model->selection(), LibrarySelection::installTargets());
    EXPECT_EQ(flushCalls, 3);
}

TEST_F(LibraryModelNavigation, SelectedRecordingID)
{
    writeSession("linked");
    writeProject("p1", 2000, { step("with", "linked"), step("without") });
    writeProject("gone", 2000, { step("s", "x") });
    QFile::resize(ProjectStore::projectsRoot() + "/gone/project.json", 3); // on disk, but unreadable
    auto model = makeModel();

    struct Case
    {
        std::optional<LibrarySelection> selection;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        { LibrarySelection::session("no-such-recording"), QStringLiteral("no-such-recording") },
        { LibrarySelection::projectStep("p1", "with"), QStringLiteral("linked") },
        { LibrarySelection::projectStep("p1", "without"), std::nullopt },
        { LibrarySelection::projectStep("p1", "missing-step"), std::nullopt },
        { LibrarySelection::projectStep("gone", "s"), std::nullopt },
        { LibrarySelection::project("p1"), std::nullopt },
        { LibrarySelection::skill("linked"), std::nullopt },
        { std::nullopt, std::nullopt },
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(model->navigate(c.selection));
        EXPECT_EQ(model->selectedRecordingID(), c.expected)
            << (c.selection ? c.selection->debugText().toStdString() : "none");
    }
}
