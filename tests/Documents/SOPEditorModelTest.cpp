#include "Support/Capture/WaitUntil.h"
#include "Documents/SOPEditorModel.h"
#include "Documents/SOPRecoveryStoreError.h"

#include "SOPEditorTestSupport.h"

#include <algorithm>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <memory>

using tandrel::test::SOPEditorSession;
using Recovery = SOPEditorModel::RecoveryOnFailure;

namespace {

class SOPEditorModelTest : public ::testing::Test
{
protected:
    std::unique_ptr<SOPEditorModel> makeModel() { return makeModel(fixture.store()); }
    std::unique_ptr<SOPEditorModel> makeModel(SOPRecoveryStore store)
    {
        return std::make_unique<SOPEditorModel>(fixture.session(), std::move(store), fixture.access());
    }
    // A valid recovery copy of `document` for this session, written as the store would.
    void writeRecovery(
        SOPDocument document, const QString &sessionID, qint64 recoveredAtSeconds = 1'700'000'000)
    {
        document.sessionID = sessionID;
        fixture.store().write(
            document, sessionID, QDateTime::fromSecsSinceEpoch(recoveredAtSeconds, Qt::UTC));
    }
    bool recoveryFileExists() const { return QFile::exists(fixture.recoveryFile()); }

    SOPEditorSession fixture;
};

QStringList stepIDs(const SOPDocument &document)
{
    QStringList ids;
    for (const SOPStep &step : document.steps)
        ids.append(step.id);
    return ids;
}

TEST_F(SOPEditorModelTest, LoadPublishesTheDocumentSelectsTheFirstStepAndRepairsMarkdown)
{
    QFile::remove(fixture.folder.path(QStringLiteral("sop.md")));
    auto model = makeModel();
    ASSERT_TRUE(model->document());
    EXPECT_EQ(model->document()->title, QStringLiteral("Refund an order"));
    EXPECT_EQ(model->selectedStepID(), QStringLiteral("s1"));
    EXPECT_EQ(model->selectedStep()->instruction, QStringLiteral("Step number 1"));
    EXPECT_EQ(model->saveStatus(), SOPSaveStatus::saved());
    EXPECT_FALSE(model->requiresRecoveryResolution());
    EXPECT_TRUE(
        fixture.folder.readText(QStringLiteral("sop.md")).contains(QStringLiteral("Refund an order")));
    EXPECT_EQ(fixture.saves->count, 0); // a load never rewrites sop.json
}

TEST_F(SOPEditorModelTest, MissingSopJsonLeavesNoDocumentAndIgnoresEdits)
{
    QFile::remove(fixture.folder.path(QStringLiteral("sop.json")));
    auto model = makeModel();
    EXPECT_FALSE(model->document());
    EXPECT_FALSE(model->selectedStepID());
    ASSERT_TRUE(model->saveStatus().isError());
    EXPECT_TRUE(model->saveStatus().message.startsWith(QStringLiteral("Couldn't load sop.json: ")));

    model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("x"));
    model->addManualStep();
    model->deleteStep(QStringLiteral("s1"));
    EXPECT_FALSE(model->document());
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(model->hasScheduledSave());
    EXPECT_FALSE(model->canMoveStep(QStringLiteral("s1"), 1));
    EXPECT_FALSE(fixture.folder.exists(QStringLiteral("sop.json")));
}

TEST_F(SOPEditorModelTest, EachEditRestartsTheWaitAndARunOfEditsSavesOnce)
{
    auto model = makeModel();
    model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("R"));
    ASSERT_TRUE(model->hasScheduledSave());
    // No event is processed while sleeping, so the timer cannot fire meanwhile.
    QThread::msleep(300); // clock: time passing is what restarts the wait
    const int before = model->scheduledSaveRemainingMs();
    EXPECT_LE(before, SOPEditorModel::autosaveDelayMs - 150); // the timer is coarse
    model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Re"));
    model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Ret"));
    EXPECT_GT(model->scheduledSaveRemainingMs(), before);
    EXPECT_EQ(model->saveStatus(), SOPSaveStatus::saving());
    EXPECT_TRUE(model->isDirty());
    EXPECT_EQ(fixture.saves->count, 0);

    ASSERT_TRUE(tandrel::test::waitUntil([&] { return fixture.saves->count > 0; }, 10000));
    EXPECT_EQ(fixture.saves->count, 1);
    EXPECT_EQ(fixture.onDisk().title, QStringLiteral("Ret"));
    EXPECT_TRUE(fixture.folder.readText(QStringLiteral("sop.md")).contains(QStringLiteral("Ret")));
    EXPECT_EQ(model->saveStatus(), SOPSaveStatus::saved());
    EXPECT_FALSE(model->isDirty());
    EXPECT_FALSE(model->hasScheduledSave());
    EXPECT_TRUE(model->document()->updatedAt.isValid());
}

TEST_F(SOPEditorModelTest, StepOperationsSavePendingEditsFirstAndInsertionsWriteAtOnce)
{
    struct Case
    {
        const char *name;
        std::function<void(SOPEditorModel &)> operation;
        QStringList order;
        std::optional<QString> selected; // "<new>" for a new id
        int savesAfter; // the pending title edit, then the operation's own write
        bool scheduled;
    };
    const QString added = QStringLiteral("<new>");
    const Case cases[] = {
        { "move up", [](SOPEditorModel &m) { m.moveStep(QStringLiteral("s3"), -1); },
            { "s1", "s3", "s2", "s4", "s5" }, QStringLiteral("s3"), 1, true },
        { "exclude", [](SOPEditorModel &m) { m.setStepIncluded(QStringLiteral("s4"), false); },
            { "s1", "s2", "s3", "s4", "s5" }, QStringLiteral("s4"), 1, true },
        { "duplicate", [](SOPEditorModel &m) { m.duplicateStep(QStringLiteral("s3")); },
            { "s1", "s2", "s3", added, "s4", "s5" }, added, 2, false },
        { "delete last", [](SOPEditorModel &m) { m.deleteStep(QStringLiteral("s5")); },
            { "s1", "s2", "s3", "s4" }, QStringLiteral("s4"), 2, false },
        { "delete middle", [](SOPEditorModel &m) { m.deleteStep(QStringLiteral("s2")); },
            { "s1", "s3", "s4", "s5" }, QStringLiteral("s3"), 2, false },
        { "add after selection", [](SOPEditorModel &m) { m.addManualStep(); },
            { "s1", added, "s2", "s3", "s4", "s5" }, added, 2, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SOPDocBuilder::save(SOPEditorSession::fiveSteps(), fixture.session());
        fixture.saves->count = 0;
        auto model = makeModel();
        model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Pending"));
        c.operation(*model);

        EXPECT_EQ(fixture.saves->count, c.savesAfter);
        EXPECT_EQ(fixture.onDisk().title, QStringLiteral("Pending")); // saved before the operation
        EXPECT_EQ(model->hasScheduledSave(), c.scheduled);
        const QStringList ids = stepIDs(*model->document());
        ASSERT_EQ(ids.size(), c.order.size());
        QString newID;
        for (qsizetype i = 0; i < ids.size(); ++i) {
            if (c.order.at(i) == added)
                newID = ids.at(i);
            else
                EXPECT_EQ(ids.at(i), c.order.at(i));
        }
        if (!newID.isEmpty()) {
            EXPECT_TRUE(QUuid::fromString(newID).isNull() == false);
            EXPECT_EQ(newID, newID.toLower());
            EXPECT_EQ(newID.size(), 36);
            EXPECT_EQ(stepIDs(fixture.onDisk()), ids); // written before the call returned
        }
        EXPECT_EQ(model->selectedStepID(), c.selected == added ? std::optional<QString>(newID) : c.selected);
    }
}

TEST_F(SOPEditorModelTest, MovesStopAtTheEndsAndDeletingTheOnlyStepLeavesNoSelection)
{
    auto model = makeModel();
    EXPECT_FALSE(model->canMoveStep(QStringLiteral("s1"), -1));
    EXPECT_TRUE(model->canMoveStep(QStringLiteral("s1"), 1));
    EXPECT_FALSE(model->canMoveStep(QStringLiteral("s5"), 1));
    EXPECT_FALSE(model->canMoveStep(QStringLiteral("nope"), 1));
    model->moveStep(QStringLiteral("s5"), 1);
    EXPECT_FALSE(model->isDirty());

    for (const QString id : { "s1", "s2", "s3", "s4" })
        model->deleteStep(id);
    EXPECT_EQ(model->selectedStepID(), QStringLiteral("s5"));
    EXPECT_FALSE(model->canMoveStep(QStringLiteral("s5"), 1));
    EXPECT_FALSE(model->canMoveStep(QStringLiteral("s5"), -1));
    model->deleteStep(QStringLiteral("s5"));
    EXPECT_FALSE(model->selectedStepID());
    EXPECT_TRUE(fixture.onDisk().steps.isEmpty());

    model->addManualStep(); // nothing selected: appended and selected
    ASSERT_EQ(model->document()->steps.size(), 1);
    const SOPStep &step = model->document()->steps.first();
    EXPECT_EQ(model->selectedStepID(), step.id);
    EXPECT_EQ(step.instruction, QStringLiteral("New step"));
    EXPECT_EQ(step.source.kind, SOPStepSourceKind::manual);
}

TEST_F(SOPEditorModelTest, FieldWritesFollowTheirRules)
{
    auto model = makeModel();
    struct Case
    {
        QString typed;
        QStringList stored;
    };
    const Case lines[] = {
        { QString(), { QString() } },
        { QStringLiteral("a\nb"), { "a", "b" } },
        { QStringLiteral("a\r\nb"), { "a", "", "b" } },
        { QStringLiteral(" a \n\nb") + QChar(0x2028) + QStringLiteral("c"), { " a ", "", "b", "c" } },
    };
    for (const Case &c : lines) {
        model->setDocumentLines(SOPDocumentListField::notes, c.typed);
        EXPECT_EQ(model->document()->notes, c.stored) << c.typed.toStdString();
    }
    model->setDocumentLines(SOPDocumentListField::completionCriteria, QStringLiteral("one\ntwo"));
    EXPECT_EQ(model->documentLines(SOPDocumentListField::completionCriteria), QStringLiteral("one\ntwo"));
    EXPECT_EQ(model->documentLines(SOPDocumentListField::prerequisites), QStringLiteral("Admin login"));

    model->setSelectedDetails(QStringLiteral(" "));
    EXPECT_EQ(model->selectedStep()->details, QStringLiteral(" "));
    model->setSelectedDetails(QString());
    EXPECT_FALSE(model->selectedStep()->details);
    model->setSelectedStepType(SOPStepType::tip);
    model->setSelectedStepIncluded(false);
    model->setSelectedStepInstruction(QStringLiteral("  Open the order  "));
    EXPECT_EQ(model->selectedStep()->type, SOPStepType::tip);
    EXPECT_FALSE(model->selectedStep()->included);
    EXPECT_EQ(model->selectedStep()->instruction, QStringLiteral("  Open the order  "));

    // An unchanged value still commits and restarts the wait.
    ASSERT_TRUE(model->flushPendingSave(Recovery::write));
    model->setDocumentText(SOPDocumentTextField::title, model->documentText(SOPDocumentTextField::title));
    EXPECT_TRUE(model->isDirty());
    EXPECT_TRUE(model->hasScheduledSave());
}

TEST_F(SOPEditorModelTest, SaveDecisions)
{
    struct Case
    {
        const char *name;
        bool dirty;
        bool failing;
        Recovery recovery;
        bool result;
        std::optional<QString> messageEnd; // of the error, when the save failed
    };
    const QString recoveryEnd = QStringLiteral(" Recovery is available at %1.");
    const QString unprotectedEnd = QStringLiteral(
        " Current edits are not protected. Resolve the Recovery Notice for %1 before editing.");
    const Case cases[] = {
        { "clean", false, true, Recovery::write, true, std::nullopt },
        { "dirty, saved", true, false, Recovery::write, true, std::nullopt },
        { "dirty, failed, copy written", true, true, Recovery::write, false, recoveryEnd },
        { "dirty, failed, copy not asked for", true, true, Recovery::skip, false, unprotectedEnd },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fixture.recoveryFile());
        fixture.saves->failing = false;
        auto model = makeModel();
        if (c.dirty)
            model->setDocumentText(SOPDocumentTextField::purpose, QStringLiteral("Edited"));
        fixture.saves->failing = c.failing;
        const int failuresBefore = fixture.saves->failures;
        EXPECT_EQ(model->flushPendingSave(c.recovery), c.result);
        EXPECT_FALSE(model->hasScheduledSave());
        EXPECT_EQ(fixture.saves->failures - failuresBefore, c.dirty && c.failing ? 1 : 0);
        if (!c.messageEnd) {
            EXPECT_EQ(model->saveStatus(), SOPSaveStatus::saved());
            EXPECT_FALSE(model->isDirty());
            continue;
        }
        ASSERT_TRUE(model->saveStatus().isError());
        const QString message = model->saveStatus().message;
        EXPECT_TRUE(message.startsWith(QStringLiteral("Couldn't save SOP: "))) << message.toStdString();
        EXPECT_TRUE(message.endsWith(c.messageEnd->arg(fixture.recoveryFile()))) << message.toStdString();
        EXPECT_TRUE(model->isDirty());
        EXPECT_EQ(model->document()->purpose, QStringLiteral("Edited"));
        EXPECT_EQ(recoveryFileExists(), c.recovery == Recovery::write);
        EXPECT_EQ(model->requiresRecoveryResolution(), c.recovery == Recovery::write);
    }
}

TEST_F(SOPEditorModelTest, AFailedSelectionChangeKeepsTheSelectionAndALaterSaveClearsTheCopy)
{
    auto model = makeModel();
    model->setSelectedStepInstruction(QStringLiteral("Changed"));
    fixture.saves->failing = true;
    QSignalSpy selection(model.get(), &SOPEditorModel::selectedStepIDChanged);
    model->selectStep(QStringLiteral("s2"));
    EXPECT_EQ(model->selectedStepID(), QStringLiteral("s1"));
    EXPECT_EQ(selection.count(), 1); // a list that moved its highlight shows the old one again
    EXPECT_TRUE(model->saveStatus().message.startsWith(QStringLiteral("Couldn't save SOP: ")));
    ASSERT_TRUE(model->pendingRecovery());
    EXPECT_EQ(model->pendingRecovery()->document.steps.first().instruction, QStringLiteral("Changed"));
    EXPECT_TRUE(recoveryFileExists());

    // Edits are dropped now; selection still works once saving works again.
    model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Dropped"));
    model->duplicateStep(QStringLiteral("s1"));
    EXPECT_EQ(model->document()->title, QStringLiteral("Refund an order"));
    EXPECT_EQ(model->document()->steps.size(), 5);

    fixture.saves->failing = false;
    model->selectStep(QStringLiteral("s2"));
    EXPECT_EQ(model->selectedStepID(), QStringLiteral("s2"));
    EXPECT_EQ(fixture.onDisk().steps.first().instruction, QStringLiteral("Changed"));
    EXPECT_FALSE(recoveryFileExists());
    EXPECT_FALSE(model->requiresRecoveryResolution());
    EXPECT_EQ(model->saveStatus(), SOPSaveStatus::saved());
}

TEST_F(SOPEditorModelTest, ProtectionResultsAndTheirNotices)
{
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        bool protectedResult;
        QString issueStart;
    };
    const SOPDocument other = [] {
        SOPDocument document = SOPEditorSession::fiveSteps();
        document.title = QStringLiteral("Kept edits");
        return document;
    }();
    const Case cases[] = {
        { "no file", [] {}, true, QString() },
        { "different kept copy", [&] { writeRecovery(other, fixture.session().id); }, false,
            QStringLiteral(
                "Current edits could not be protected because this file contains different kept recovery "
                "edits. Restore or discard the kept recovery first.") },
        { "invalid copy",
            [&] {
                QDir().mkpath(fixture.recoveryRoot());
                QFile file(fixture.recoveryFile());
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write("{ not json");
            },
            false,
            QStringLiteral("Current edits could not be protected because the existing recovery at ")
                + fixture.recoveryFile() + QStringLiteral(" is invalid or unreadable: ") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fixture.recoveryFile());
        fixture.saves->failing = false;
        auto model = makeModel();
        ASSERT_FALSE(model->requiresRecoveryResolution());
        c.prepare();
        model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Mine"));
        fixture.saves->failing = true;
        EXPECT_FALSE(model->flushPendingSave(Recovery::write));
        EXPECT_EQ(model->recoveryProtectsCurrentEdits(), c.protectedResult);
        if (c.protectedResult) {
            EXPECT_FALSE(model->recoveryIssue());
            EXPECT_EQ(model->pendingRecovery()->document.title, QStringLiteral("Mine"));
            continue;
        }
        ASSERT_TRUE(model->recoveryIssue());
        EXPECT_TRUE(model->recoveryIssue()->startsWith(c.issueStart))
            << model->recoveryIssue()->toStdString();
        EXPECT_TRUE(model->saveStatus().message.endsWith(QStringLiteral(" before editing.")));
        EXPECT_TRUE(model->recoveryDialogMessage().contains(QLatin1Char(' ') + *model->recoveryIssue()));
    }
}

TEST_F(SOPEditorModelTest, RecoveryFoundAtLoad)
{
    SOPDocument same = fixture.onDisk();
    same.updatedAt = same.updatedAt.addSecs(-3600);
    SOPDocument different = fixture.onDisk();
    different.title = QStringLiteral("Kept edits");
    struct Case
    {
        const char *name;
        std::function<void()> prepare;
        bool fileAfter;
        bool pending;
        QString issueStart;
    };
    const Case cases[] = {
        { "none", [] {}, false, false, QString() },
        { "equal apart from updatedAt", [&] { writeRecovery(same, fixture.session().id); }, false, false,
            QString() },
        { "different", [&] { writeRecovery(different, fixture.session().id); }, true, true, QString() },
        { "another session's", [&] { writeRecovery(different, QStringLiteral("someone-else")); }, true, false,
            QStringLiteral("Tandrel found a recovery file at ") + fixture.recoveryFile()
                + QStringLiteral(
                    ", but it is invalid or unreadable: Recovery belongs to session someone-else, not ")
                + fixture.session().id + QStringLiteral(".") },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fixture.recoveryFile());
        c.prepare();
        if (QString(c.name) == QStringLiteral("another session's")) {
            // Put the foreign copy where this session's file lives.
            QDir().rename(fixture.store().fileURL(QStringLiteral("someone-else")), fixture.recoveryFile());
        }
        auto model = makeModel();
        EXPECT_EQ(recoveryFileExists(), c.fileAfter);
        EXPECT_EQ(model->pendingRecovery().has_value(), c.pending);
        EXPECT_EQ(model->recoveryIssue().value_or(QString()), c.issueStart);
        EXPECT_EQ(model->requiresRecoveryResolution(), c.pending || !c.issueStart.isEmpty());
    }
}

TEST_F(SOPEditorModelTest, RestoreWritesTheCopyWhenSopJsonIsMissing)
{
    SOPDocument kept = fixture.onDisk();
    kept.title = QStringLiteral("Kept edits");
    writeRecovery(kept, fixture.session().id);
    QFile::remove(fixture.folder.path(QStringLiteral("sop.json")));
    QFile::remove(fixture.folder.path(QStringLiteral("sop.md")));

    auto model = makeModel();
    EXPECT_FALSE(model->document());
    ASSERT_TRUE(model->pendingRecovery());
    EXPECT_TRUE(model->recoveryDialogMessage().startsWith(
        QStringLiteral("Tandrel found protected edits recovered at ")));
    EXPECT_TRUE(model->recoveryDialogMessage().endsWith(
        QStringLiteral(". Resolve or explicitly keep this recovery before editing. Recovery file: ")
        + fixture.recoveryFile()));

    model->restoreRecovery();
    ASSERT_TRUE(model->document());
    EXPECT_EQ(model->document()->title, QStringLiteral("Kept edits"));
    EXPECT_EQ(fixture.onDisk().title, QStringLiteral("Kept edits"));
    EXPECT_TRUE(fixture.folder.readText(QStringLiteral("sop.md")).contains(QStringLiteral("Kept edits")));
    EXPECT_EQ(model->selectedStepID(), QStringLiteral("s1"));
    EXPECT_EQ(model->saveStatus(), SOPSaveStatus::saved());
    EXPECT_FALSE(model->requiresRecoveryResolution());
    EXPECT_FALSE(recoveryFileExists());
}

TEST_F(SOPEditorModelTest, RestoreAndDiscardFailures)
{
    SOPDocument kept = fixture.onDisk();
    kept.title = QStringLiteral("Kept edits");
    writeRecovery(kept, fixture.session().id);
    auto failingRemoval
        = [](const QString &path) { throw FileError(path, QStringLiteral("Permission denied")); };
    auto model = makeModel(
        SOPRecoveryStore(fixture.recoveryRoot(), SOPRecoveryFileManager::standard(), failingRemoval));
    ASSERT_TRUE(model->pendingRecovery());

    fixture.saves->failing = true;
    model->restoreRecovery();
    const QString restoreText = QStringLiteral("Tandrel couldn't restore the recovery at ")
        + fixture.recoveryFile() + QStringLiteral(": ");
    ASSERT_TRUE(model->recoveryIssue());
    EXPECT_TRUE(model->recoveryIssue()->startsWith(restoreText));
    EXPECT_EQ(model->saveStatus(), SOPSaveStatus::error(*model->recoveryIssue()));
    EXPECT_TRUE(model->pendingRecovery());
    EXPECT_EQ(model->document()->title, QStringLiteral("Refund an order"));

    model->discardRecovery();
    EXPECT_TRUE(model->recoveryIssue()->startsWith(QStringLiteral("Tandrel couldn't discard the recovery at ")
        + fixture.recoveryFile() + QStringLiteral(": ")));
    EXPECT_TRUE(model->pendingRecovery());

    fixture.saves->failing = false;
    model->restoreRecovery(); // committed, but the copy cannot be removed
    EXPECT_EQ(fixture.onDisk().title, QStringLiteral("Kept edits"));
    EXPECT_FALSE(model->pendingRecovery());
    EXPECT_EQ(model->saveStatus(), SOPSaveStatus::saved());
    EXPECT_EQ(*model->recoveryIssue(),
        QStringLiteral(
            "Recovered edits were saved to sop.json, but Tandrel couldn't remove the recovery copy at ")
            + fixture.recoveryFile() + QStringLiteral(": ") + fixture.recoveryFile()
            + QStringLiteral(": Permission denied"));

    // Restoring with nothing pending changes nothing, not even the status.
    const SOPSaveStatus before = model->saveStatus();
    model->restoreRecovery();
    EXPECT_EQ(model->saveStatus(), before);

    // Discard with the file already gone clears both fields.
    auto plain = makeModel(
        SOPRecoveryStore(fixture.recoveryRoot(), SOPRecoveryFileManager::standard(), failingRemoval));
    ASSERT_TRUE(plain->recoveryIssue()); // the equal copy could not be removed at load
    QFile::remove(fixture.recoveryFile());
    plain->discardRecovery();
    EXPECT_FALSE(plain->requiresRecoveryResolution());
}

TEST_F(SOPEditorModelTest, PresentationKeyFollowsTheCopyAndTheIssue)
{
    auto model = makeModel();
    EXPECT_FALSE(model->recoveryPresentationKey());

    SOPDocument kept = fixture.onDisk();
    kept.title = QStringLiteral("Kept edits");
    writeRecovery(kept, fixture.session().id, 1'700'000'000);
    model->reload();
    EXPECT_EQ(model->recoveryPresentationKey(), QStringLiteral("1700000000.0|"));
    writeRecovery(kept, fixture.session().id, 1'700'000'100);
    model->reload();
    EXPECT_EQ(model->recoveryPresentationKey(), QStringLiteral("1700000100.0|"));

    QFile file(fixture.recoveryFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write("[]");
    file.close();
    model->reload();
    ASSERT_TRUE(model->recoveryIssue());
    EXPECT_EQ(model->recoveryPresentationKey(), QStringLiteral("-1.0|") + *model->recoveryIssue());
    EXPECT_TRUE(model->recoveryDialogMessage().startsWith(QStringLiteral(
        "Tandrel can't safely validate this recovery file. Tandrel found a recovery file at ")));
}

TEST_F(SOPEditorModelTest, LeavingDecisions)
{
    struct Case
    {
        const char *name;
        bool failing;
        bool conflictingCopy;
        bool answer;
        bool mayLeave;
        int questions;
    };
    const Case cases[] = {
        { "saved", false, false, false, true, 0 },
        { "unsaved, copy verified, leave", true, false, true, true, 1 },
        { "unsaved, copy verified, stay", true, false, false, false, 1 },
        { "unsaved, not protected", true, true, true, false, 0 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(fixture.recoveryFile());
        fixture.saves->failing = false;
        auto model = makeModel();
        if (c.conflictingCopy) {
            SOPDocument other = fixture.onDisk();
            other.title = QStringLiteral("Other kept edits");
            writeRecovery(other, fixture.session().id);
        }
        model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Unsaved"));
        fixture.saves->failing = c.failing;
        int questions = 0;
        QString askedPath;
        const auto question = [&](const QString &path) {
            ++questions;
            askedPath = path;
            return c.answer;
        };
        EXPECT_EQ(model->flushOrLeaveWithRecovery(question), c.mayLeave);
        EXPECT_EQ(questions, c.questions);
        if (questions) {
            EXPECT_EQ(askedPath, fixture.recoveryFile());
        }
        EXPECT_EQ(model->leftWithRecoveryKept(), c.failing && c.mayLeave);
        if (c.failing && c.mayLeave) {
            // Asked once: the same protected edits do not ask again.
            EXPECT_TRUE(model->flushOrLeaveWithRecovery(question));
            EXPECT_EQ(questions, 1);
            EXPECT_EQ(fixture.store().readEnvelope(fixture.session().id)->document.title,
                QStringLiteral("Unsaved"));
        }
    }
}

TEST_F(SOPEditorModelTest, DestroyingTheModelWithAPendingEditWritesNothing)
{
    {
        auto model = makeModel();
        model->setDocumentText(SOPDocumentTextField::title, QStringLiteral("Never saved"));
    }
    // clock: a quiet period past the autosave's own delay shows that no save comes
    QTest::qWait(std::min(SOPEditorModel::autosaveDelayMs + 200, 15000));
    EXPECT_EQ(fixture.saves->count, 0);
    EXPECT_EQ(fixture.onDisk().title, QStringLiteral("Refund an order"));
}

} // namespace
