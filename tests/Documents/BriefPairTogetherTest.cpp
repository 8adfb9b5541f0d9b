#include "Support/Capture/WaitUntil.h"
#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Documents/FeedbackDocBuilder.h"
#include "Documents/FeedbackReviewBriefBuilder.h"
#include "ReviewFixtureSupport.h"
#include "Support/OwnCondition.h"
#include "Support/ReadOnlyFolder.h"
#include "Support/TempLibrary.h"
#include "UI/Editors/ReviewBriefRequest.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>

// request.md and context.json describe each other (context.json names the
// brief request.md was rendered from): every writer writes both or neither,
// and says so when it wrote neither.
namespace {

using namespace tandrel::test;

const char *aiAnswer
    = R"({"source":"llm","sessionType":"revision-feedback","items":[{"id":"CR-1","tag":"change",)"
      R"("confidence":"high","text":"Make the total bold","stepIndex":2,"timecode":"00:12"}]})";

// A `claude` on PATH (through the login shell's profile) that answers with the AI brief.
const QByteArray fakeClaude = "#!/bin/bash\ncat >/dev/null\nprintf '%s' \"$FAKE_CLAUDE_ANSWER\"\n";

class BriefPairTogetherTest : public ::testing::Test
{
protected:
    TempLibrary library;
    QTemporaryDir tools;
    QTemporaryDir home;
    Session session;
    QMap<QByteArray, QByteArray> savedEnvironment;

    void setEnv(const char *name, const QByteArray &value)
    {
        if (!savedEnvironment.contains(name))
            savedEnvironment.insert(name, qgetenv(name));
        qputenv(name, value);
    }

    void SetUp() override
    {
        useUtcAndCLocale();
        QDir().mkpath(tools.filePath("bin"));
        QFile claude(tools.filePath("bin/claude"));
        ASSERT_TRUE(claude.open(QIODevice::WriteOnly));
        claude.write(fakeClaude);
        claude.close();
        claude.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile profile(home.filePath(".profile"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("PATH=\"" + tools.filePath("bin").toUtf8() + ":$PATH\"\nexport PATH\n");
        profile.close();
        setEnv("HOME", home.path().toUtf8());
        setEnv("SHELL", "/bin/bash");
        setEnv("FAKE_CLAUDE_ANSWER", aiAnswer);
        session = copyReviewFixture(
            QStringLiteral("ReviewWebSession"), QStringLiteral("20250301-140500-7c3e9d21"));
        ASSERT_FALSE(FeedbackDocBuilder::build(session, std::nullopt).has_value());
    }
    void TearDown() override
    {
        for (auto it = savedEnvironment.cbegin(); it != savedEnvironment.cend(); ++it)
            qputenv(it.key().constData(), it.value());
    }

    QString requestPath() const { return session.filePath(QStringLiteral("request.md")); }
    QString contextPath() const { return session.filePath(QStringLiteral("context.json")); }

    // A pair that every writer changes: a request.md no build renders and a
    // context.json whose brief is the skeleton, marked as edited by hand.
    void writeStalePair()
    {
        RecordFile::writeText(requestPath(), QStringLiteral("# A request no writer renders\n"));
        FeedbackContext context = *FeedbackDocBuilder::readContext(session);
        // A build writes the recording's own time, a save marks the text as edited.
        context.createdAt = context.createdAt.addSecs(1);
        context.requestSource.reset();
        RecordFile::writeJson(contextPath(), context.toJson());
    }

    // Files a writer left in the folder besides the pair (temporary or kept copies).
    QStringList leftovers() const
    {
        QStringList found;
        QDirIterator it(session.folder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            const QString name = QFileInfo(it.next()).fileName();
            if (name.contains(QStringLiteral(".tandrel-")))
                found << name;
        }
        return found;
    }
};

// One writer of the pair, driven as its caller drives it. `prepare` sets the
// scene (a screen that read the file, another program's rewrite) and gives the
// write itself, which returns what it reported as not written (nothing when it
// says it wrote both).
using Write = std::function<std::optional<QString>()>;
struct Writer
{
    const char *name;
    std::function<Write(const Session &)> prepare;
};

Write throughTheRequestScreen(const Session &session, bool replaceNewerFile)
{
    auto request = std::make_shared<ReviewBriefRequest>();
    request->setSession(session);
    request->reload();
    if (replaceNewerFile) {
        // Another program rewrote request.md since the screen read it: "Replace request.md".
        request->setOverwriteQuestion([](const QString &) { return true; });
        QFile file(session.filePath(QStringLiteral("request.md")));
        if (file.open(QIODevice::Append))
            file.write("\nA line another program added.\n");
    }
    return [request]() -> std::optional<QString> {
        QSignalSpy failures(request.get(), &ReviewBriefRequest::writeFailed);
        request->setText(request->text() + QStringLiteral("\nMy own words.\n"));
        request->save();
        if (failures.isEmpty()) {
            if (request->statusIsError())
                return QStringLiteral("an error without writeFailed: ")
                    + request->statusMessage().value_or(QString());
            return std::nullopt;
        }
        // The screen shows what it announces.
        if (!request->statusIsError() || request->statusMessage() != failures.first().first().toString())
            return QStringLiteral("announced but not shown");
        return failures.first().first().toString();
    };
}

std::optional<QString> theAIPass(const Session &s)
{
    std::optional<BriefPassOutcome> outcome;
    FeedbackDocBuilder::enrichBriefAsync(
        s, { QStringLiteral("sonnet"), 60 }, [&outcome](const BriefPassOutcome &result) {
            QMetaObject::invokeMethod(
                qApp, [&outcome, result] { outcome = result; }, Qt::QueuedConnection);
        });
    if (!tandrel::test::waitUntil([&] { return outcome.has_value(); }, 60000)) {
        // Not a refusal to write: a pass that never ends fails whichever check called it.
        ADD_FAILURE() << "the AI pass never ended";
        return QStringLiteral("the AI pass never ended");
    }
    if (!outcome->rebuilt && !outcome->notWritten)
        return QStringLiteral("the AI pass brought no brief");
    return outcome->notWritten;
}

const Writer kWriters[] = {
    { "rebuildFromTheEvidence",
        [](const Session &s) -> Write {
            return [s] { return FeedbackDocBuilder::build(s, std::nullopt); };
        } },
    { "theCapturesBuilder",
        [](const Session &s) -> Write { return [s] { return FeedbackReviewBriefBuilder().build(s); }; } },
    { "theAIPass", [](const Session &s) -> Write { return [s] { return theAIPass(s); }; } },
    { "anIncludeSwitch",
        [](const Session &s) -> Write {
            return [s] {
                BrowserArtifactExclusions exclusions;
                exclusions.consoleIndices = { 0 };
                return FeedbackDocBuilder::saveExclusions(exclusions, s);
            };
        } },
    { "saveOfHandEdits", [](const Session &s) { return throughTheRequestScreen(s, false); } },
    { "replaceANewerRequest", [](const Session &s) { return throughTheRequestScreen(s, true); } },
};

} // namespace

// Every writer, with each file of the pair in turn made unwritable (a
// read-only file mounted over it, which stops root as well): neither file
// changes, nothing is left behind, and the writer says why. With both
// writable, both change: the check cannot pass by writing nothing.
TEST_F(BriefPairTogetherTest, EveryWriterWritesBothOrNeither)
{
    for (const Writer &writer : kWriters) {
        for (const char *unwritable : { "request.md", "context.json" }) {
            SCOPED_TRACE(std::string(writer.name) + " with " + unwritable + " unwritable");
            writeStalePair();
            const Write write = writer.prepare(session);
            const QByteArray request = fileBytes(requestPath());
            const QByteArray context = fileBytes(contextPath());
            std::optional<QString> notWritten;
            {
                // A read-only file mounted over it: renaming onto it fails, for root too.
                ReadOnlyFolder locked(session.filePath(QString::fromLatin1(unwritable)));
                if (!locked.active())
                    TANDREL_CONDITION_NOT_MADE("a read-only bind mount was refused");
                notWritten = write();
            }
            EXPECT_TRUE(notWritten.has_value());
            EXPECT_EQ(fileBytes(requestPath()), request);
            EXPECT_EQ(fileBytes(contextPath()), context);
            EXPECT_EQ(leftovers(), QStringList());
        }

        SCOPED_TRACE(std::string(writer.name) + " with both writable");
        writeStalePair();
        const Write write = writer.prepare(session);
        const QByteArray request = fileBytes(requestPath());
        const QByteArray context = fileBytes(contextPath());
        EXPECT_EQ(write(), std::nullopt);
        EXPECT_NE(fileBytes(requestPath()), request);
        EXPECT_NE(fileBytes(contextPath()), context);
        EXPECT_EQ(leftovers(), QStringList());
    }
}

// A context.json that is there but reads as no description (a folder, a link
// to another file, damaged JSON): every writer either writes a readable pair
// (a rebuild sets the old one aside) or writes neither and says why; none
// writes request.md alone and calls it saved.
TEST_F(BriefPairTogetherTest, AnUnreadableDescriptionIsNeverLeftBesideANewRequest)
{
    // How each damage is made, and how the old one is known again once set aside.
    const struct
    {
        const char *name;
        std::function<void(const QString &)> make;
        std::function<bool(const QFileInfo &)> keptAside;
    } damages[] = {
        { "a folder", [](const QString &path) { QDir().mkpath(path); },
            [](const QFileInfo &aside) { return aside.isDir() && !aside.isSymLink(); } },
        { "a link to another file",
            [](const QString &path) { QFile::link(QStringLiteral("/proc/version"), path); },
            [](const QFileInfo &aside) {
                return aside.isSymLink() && aside.symLinkTarget() == QStringLiteral("/proc/version");
            } },
        { "damaged JSON",
            [](const QString &path) { RecordFile::writeText(path, QStringLiteral("{\"sessionID\": ")); },
            [](const QFileInfo &aside) {
                return aside.isFile() && !aside.isSymLink()
                    && fileBytes(aside.filePath()) == "{\"sessionID\": ";
            } },
    };
    for (const Writer &writer : kWriters) {
        for (const auto &[damage, make, keptAside] : damages) {
            SCOPED_TRACE(std::string(writer.name) + " beside " + damage);
            writeStalePair();
            const Write write = writer.prepare(session);
            QFile::remove(contextPath());
            make(contextPath());
            const QByteArray request = fileBytes(requestPath());
            const std::optional<QString> notWritten = write();
            if (notWritten) {
                EXPECT_EQ(fileBytes(requestPath()), request);
            } else {
                EXPECT_TRUE(QFileInfo(contextPath()).isFile() && !QFileInfo(contextPath()).isSymLink());
                EXPECT_TRUE(FeedbackDocBuilder::readContext(session).has_value());
                // The rebuild set the old one aside, not over it.
                EXPECT_TRUE(keptAside(QFileInfo(contextPath() + QStringLiteral(".unreadable"))))
                    << "the unreadable context.json was not kept as context.json.unreadable";
            }
            QFileInfo damaged(contextPath());
            if (damaged.isDir())
                QDir(contextPath()).removeRecursively();
            else
                QFile::remove(contextPath());
            for (const QString &aside : QDir(session.folder).entryList({ QStringLiteral("context.json.unreadable*") },
                     QDir::AllEntries | QDir::System | QDir::Hidden)) {
                const QString path = session.filePath(aside);
                if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
                    QDir(path).removeRecursively();
                else
                    QFile::remove(path);
            }
            ASSERT_FALSE(FeedbackDocBuilder::build(session, std::nullopt).has_value());
        }
    }
}

// The AI brief lands only as a pair: context.json says "llm" exactly when
// request.md holds the AI's asks.
TEST_F(BriefPairTogetherTest, TheAIPassLandsBesideItsDescription)
{
    const auto source = [&] { return FeedbackDocBuilder::readContext(session)->brief->source; };
    const auto holdsTheAIAsk = [&] { return fileBytes(requestPath()).contains("Make the total bold"); };
    ASSERT_EQ(source(), FeedbackBrief::Source::skeleton);
    ASSERT_FALSE(holdsTheAIAsk());
    {
        ReadOnlyFolder locked(contextPath());
        if (!locked.active())
            TANDREL_CONDITION_NOT_MADE("a read-only bind mount was refused");
        EXPECT_TRUE(theAIPass(session).has_value());
    }
    EXPECT_EQ(source(), FeedbackBrief::Source::skeleton);
    EXPECT_FALSE(holdsTheAIAsk());
    EXPECT_EQ(theAIPass(session), std::nullopt);
    EXPECT_EQ(source(), FeedbackBrief::Source::llm);
    EXPECT_TRUE(holdsTheAIAsk());
}

// Finds new writers by itself: no code in the application writes request.md
// or context.json except through the pair writer.
TEST(BriefPairTogetherSources, NoWriterWritesOneFileOfThePairAlone)
{
    const QString appFolder = QStringLiteral(TANDREL_TEST_FIXTURES "/../../app");
    ASSERT_TRUE(QFileInfo(appFolder).isDir());
    // A single-file write whose statement names either file or its path helper.
    const QRegularExpression singleWrite(QStringLiteral(
        R"((RecordFile::(writeText|writeJson|writeAtomically)|QSaveFile|writeTextFile)\s*[\( ][^;]*)"
        R"((request\.md|context\.json|requestPath|contextPath))"));
    QStringList found;
    int pairWriters = 0;
    QDirIterator it(appFolder, { QStringLiteral("*.cpp"), QStringLiteral("*.h") }, QDir::Files,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        pairWriters += int(
            text.count(QRegularExpression(QStringLiteral(R"(writePairAtomically\(\s*requestPath\()"))));
        auto matches = singleWrite.globalMatch(text);
        while (matches.hasNext()) {
            const QString statement = matches.next().captured(0);
            // request.md alone is written only where no context.json exists to describe it.
            if (path.endsWith(QStringLiteral("Documents/FeedbackDocBuilder.cpp"))
                && statement == QStringLiteral("RecordFile::writeAtomically(requestPath"))
                continue;
            found << QFileInfo(path).fileName() + QStringLiteral(": ") + statement.simplified();
        }
    }
    EXPECT_EQ(found, QStringList());
    // The scan sees the writer it allows: it is not looking at the wrong files.
    EXPECT_GE(pairWriters, 1);
}
