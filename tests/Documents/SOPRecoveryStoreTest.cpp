#include "Documents/SOPRecoveryStore.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Documents/SOPRecoveryStoreError.h"
#include "Support/TempLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

SOPDocument document(const QString &sessionID, const QString &title = QStringLiteral("Deploy"))
{
    SOPDocument doc;
    doc.sessionID = sessionID;
    doc.title = title;
    doc.purpose = QStringLiteral("Ship");
    doc.notes = { QStringLiteral("n1") };
    doc.createdAt = QDateTime::fromSecsSinceEpoch(1000, Qt::UTC);
    // The editor holds what the builder's save stamped: fractions of a second.
    doc.updatedAt = QDateTime::fromMSecsSinceEpoch(2000123, Qt::UTC);
    return doc;
}

class SOPRecoveryStoreTest : public ::testing::Test
{
protected:
    QString root() const { return m_dir.path() + QStringLiteral("/recovery/sops"); }
    SOPRecoveryStore store() const { return SOPRecoveryStore(root()); }
    void writeRaw(const QString &sessionID, const QByteArray &bytes)
    {
        QDir().mkpath(root());
        RecordFile::writeAtomically(store().fileURL(sessionID), bytes);
    }
    QJsonObject validEnvelopeJson(const QString &sessionID) const
    {
        SOPRecoveryEnvelope envelope { 1, sessionID, QDateTime::fromSecsSinceEpoch(3000, Qt::UTC),
            document(sessionID) };
        return envelope.toJson();
    }

    QTemporaryDir m_dir;
};

} // namespace

TEST_F(SOPRecoveryStoreTest, FileLocation)
{
    EXPECT_EQ(store().fileURL("a b"), root() + "/a%20b.sop-recovery.json");
    EXPECT_FALSE(QFileInfo::exists(root())) << "pure; creates nothing";
}

TEST_F(SOPRecoveryStoreTest, ProtectWritesVerifiesAndCreatesTheFolder)
{
    const SOPRecoveryProtectionResult result = store().protectCurrentDocument(document("s1"), "s1");
    ASSERT_EQ(result.kind, SOPRecoveryProtectionResult::Kind::protectedCopy) << result.message.toStdString();
    ASSERT_TRUE(result.envelope.has_value());
    EXPECT_EQ(result.envelope->sessionID, "s1");
    EXPECT_EQ(result.envelope->document.title, "Deploy");

    const QByteArray bytes = *RecordFile::read(store().fileURL("s1"));
    const QJsonObject object = *TandrelJson::decodeObject(bytes);
    EXPECT_EQ(object.keys(), (QStringList { "document", "recoveredAt", "schema", "sessionID" }));
    EXPECT_EQ(bytes, TandrelJson::encodePretty(object)) << "written with the shared encoder";
}

TEST_F(SOPRecoveryStoreTest, ProtectNeverOverwritesTheFirstCopy)
{
    ASSERT_TRUE(store().protectCurrentDocument(document("s1"), "s1").isProtected());
    const QByteArray first = *RecordFile::read(store().fileURL("s1"));

    const auto again = store().protectCurrentDocument(document("s1"), "s1");
    EXPECT_EQ(again.kind, SOPRecoveryProtectionResult::Kind::protectedCopy);
    const auto other = store().protectCurrentDocument(document("s1", "Changed"), "s1");
    EXPECT_EQ(other.kind, SOPRecoveryProtectionResult::Kind::conflict);
    ASSERT_TRUE(other.envelope.has_value());
    EXPECT_EQ(other.envelope->document.title, "Deploy");
    EXPECT_EQ(*RecordFile::read(store().fileURL("s1")), first) << "file and its recoveredAt untouched";
}

TEST_F(SOPRecoveryStoreTest, InvalidExistingFilesAreLeftAlone)
{
    QJsonObject noDocument = validEnvelopeJson("s1");
    noDocument.remove("document");
    QJsonObject schema2 = validEnvelopeJson("s1");
    schema2["schema"] = 2;
    const QJsonObject otherSession = validEnvelopeJson("s2");
    QJsonObject otherDocument = validEnvelopeJson("s1");
    otherDocument["document"] = document("s2").toJson();
    QJsonObject badDate = validEnvelopeJson("s1");
    badDate["recoveredAt"] = "yesterday";

    struct Case
    {
        const char *label;
        QByteArray bytes;
        QString message; // empty: any decoder text
    };
    const Case cases[] = {
        { "not JSON", "{nope", {} },
        { "missing key", TandrelJson::encodePretty(noDocument), {} },
        { "schema 2", TandrelJson::encodePretty(schema2), "Unsupported SOP recovery schema 2." },
        { "other session", TandrelJson::encodePretty(otherSession),
            "Recovery belongs to session s2, not s1." },
        { "other document", TandrelJson::encodePretty(otherDocument),
            "Recovered SOP document belongs to session s2, not s1." },
        { "bad date", TandrelJson::encodePretty(badDate), {} },
    };
    for (const Case &c : cases) {
        writeRaw("s1", c.bytes);
        const auto result = store().protectCurrentDocument(document("s1"), "s1");
        EXPECT_EQ(result.kind, SOPRecoveryProtectionResult::Kind::invalidExisting) << c.label;
        EXPECT_EQ(result.path, store().fileURL("s1"));
        if (c.message.isEmpty())
            EXPECT_FALSE(result.message.isEmpty()) << c.label;
        else
            EXPECT_EQ(result.message, c.message) << c.label;
        EXPECT_EQ(*RecordFile::read(store().fileURL("s1")), c.bytes) << c.label;
        EXPECT_THROW(store().reconcileRecovery(document("s1"), "s1"), TandrelError) << c.label;
    }
}

TEST_F(SOPRecoveryStoreTest, WritingAnotherSessionsDocumentIsRefusedBeforeTheDisk)
{
    try {
        store().write(document("s2"), "s1", QDateTime::currentDateTimeUtc());
        FAIL() << "expected documentSessionMismatch";
    } catch (const SOPRecoveryStoreError &error) {
        EXPECT_EQ(error.kind(), SOPRecoveryStoreError::Kind::documentSessionMismatch);
    }
    EXPECT_FALSE(QFileInfo::exists(root()));
}

TEST_F(SOPRecoveryStoreTest, WriteAndVerifyFailuresAreResults)
{
    SOPRecoveryStore failingWrite(root(), SOPRecoveryFileManager::standard(), {},
        [](const QByteArray &, const QString &path) { throw FileError(path, QStringLiteral("disk full")); });
    const auto failed = failingWrite.protectCurrentDocument(document("s1"), "s1");
    EXPECT_EQ(failed.kind, SOPRecoveryProtectionResult::Kind::failed);
    EXPECT_TRUE(failed.message.endsWith("disk full"));

    // A write that lands some other document does not verify; the file stays.
    SOPRecoveryStore wrongWrite(
        root(), SOPRecoveryFileManager::standard(), {}, [&](const QByteArray &, const QString &path) {
            SOPRecoveryEnvelope other { 1, "s1", QDateTime::currentDateTimeUtc(), document("s1", "Other") };
            RecordFile::writeJson(path, other.toJson());
        });
    const auto mismatch = wrongWrite.protectCurrentDocument(document("s1"), "s1");
    EXPECT_EQ(mismatch.kind, SOPRecoveryProtectionResult::Kind::failed);
    EXPECT_EQ(mismatch.message, "Recovery did not match the current SOP after writing.");
    EXPECT_TRUE(QFileInfo::exists(store().fileURL("s1")));
}

TEST_F(SOPRecoveryStoreTest, Reconcile)
{
    EXPECT_FALSE(store().reconcileRecovery(document("s1"), "s1").pendingRecovery.has_value()) << "no file";

    ASSERT_TRUE(store().protectCurrentDocument(document("s1"), "s1").isProtected());
    const auto pending = store().reconcileRecovery(std::nullopt, "s1");
    ASSERT_TRUE(pending.pendingRecovery.has_value()) << "no committed document";
    EXPECT_FALSE(pending.clearedCommittedRecovery);

    const auto differs = store().reconcileRecovery(document("s1", "Newer"), "s1");
    EXPECT_TRUE(differs.pendingRecovery.has_value());

    SOPDocument committed = document("s1");
    committed.updatedAt = QDateTime::fromSecsSinceEpoch(9999, Qt::UTC);
    const auto cleared = store().reconcileRecovery(committed, "s1");
    EXPECT_FALSE(cleared.pendingRecovery.has_value());
    EXPECT_TRUE(cleared.clearedCommittedRecovery);
    EXPECT_FALSE(QFileInfo::exists(store().fileURL("s1")));
}

TEST_F(SOPRecoveryStoreTest, ReconcileReportsACopyThatCannotBeRemoved)
{
    SOPRecoveryStore stuck(root(), SOPRecoveryFileManager::standard(),
        [](const QString &path) { throw FileError(path, QStringLiteral("busy")); });
    ASSERT_TRUE(stuck.protectCurrentDocument(document("s1"), "s1").isProtected());
    const auto result = stuck.reconcileRecovery(document("s1"), "s1");
    EXPECT_FALSE(result.clearedCommittedRecovery);
    EXPECT_EQ(result.retainedRecoveryAt, stuck.fileURL("s1"));
    ASSERT_TRUE(result.clearFailureDescription.has_value());
    EXPECT_TRUE(result.clearFailureDescription->endsWith("busy"));
}

TEST_F(SOPRecoveryStoreTest, Restore)
{
    ASSERT_TRUE(store().protectCurrentDocument(document("s1"), "s1").isProtected());
    const SOPRecoveryEnvelope envelope = *store().readEnvelope("s1");

    int commits = 0;
    EXPECT_THROW(store().restore(envelope, "s2",
                     [&](const SOPDocument &d) {
                         ++commits;
                         return d;
                     }),
        SOPRecoveryStoreError);
    EXPECT_EQ(commits, 0);

    EXPECT_THROW(store().restore(envelope, "s1",
                     [](const SOPDocument &) -> SOPDocument { throw FileError("sop.json", "read-only"); }),
        FileError);
    EXPECT_TRUE(QFileInfo::exists(store().fileURL("s1"))) << "a failed commit keeps the copy";

    const auto restored = store().restore(envelope, "s1", [&](const SOPDocument &d) {
        ++commits;
        SOPDocument saved = d;
        saved.updatedAt = QDateTime::currentDateTimeUtc();
        return saved;
    });
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(restored.document.title, "Deploy");
    EXPECT_FALSE(restored.recoveryRetainedAt.has_value());
    EXPECT_FALSE(QFileInfo::exists(store().fileURL("s1")));
}

TEST_F(SOPRecoveryStoreTest, RemoveIsQuietWithoutAFile)
{
    EXPECT_NO_THROW(store().removeRecovery("s1"));
    ASSERT_TRUE(store().protectCurrentDocument(document("s1"), "s1").isProtected());
    store().removeRecovery("s1");
    EXPECT_FALSE(QFileInfo::exists(store().fileURL("s1")));
}

TEST_F(SOPRecoveryStoreTest, TwoStoresOnOneRootShareTheFiles)
{
    ASSERT_TRUE(store().protectCurrentDocument(document("s/1"), "s/1").isProtected());
    const SOPRecoveryStore editorStore(root());
    ASSERT_TRUE(editorStore.readEnvelope("s/1").has_value());
    EXPECT_EQ(QDir(root()).entryList(QDir::Files), QStringList { "s%2F1.sop-recovery.json" });
}

TEST(SOPRecoveryStoreAtStorageRoot, LivesUnderTheLibrary)
{
    tandrel::test::TempLibrary library;
    EXPECT_EQ(SOPRecoveryStore::atStorageRoot().root(), library.root() + "/recovery/sops");
    EXPECT_FALSE(QFileInfo::exists(library.root() + "/recovery")) << "created only with the first copy";
}
