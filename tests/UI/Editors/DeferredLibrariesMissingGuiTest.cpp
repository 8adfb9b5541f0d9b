#include "Core/RecordFile.h"
#include "Core/Sha256.h"
#include "Support/FinishedRecordings.h"
#include "Support/ProcessEnd.h"
#include "Support/TempLibrary.h"
#include "UI/Editors/ReviewBriefRequest.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A library opened at its first use may be missing or broken on the user's
// system. The review brief editor hashes the file on disk before every save:
// with OpenSSL's libcrypto unloadable, the save still works, still refuses to
// replace a file written since it was read, and nothing ends the app. The
// check runs in a child of this test program started with an empty
// libcrypto.so.3 first on the library path, as a broken install would have.
namespace {

using namespace tandrel::test;

constexpr auto kChildVariable = "TANDREL_TEST_NO_LIBCRYPTO";

bool libcryptoMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcrypto");
}

TEST(DeferredLibrariesMissing, TheBriefEditorSavesWithLibcryptoUnloadable)
{
    if (qEnvironmentVariableIsEmpty(kChildVariable)) {
        QTemporaryDir libraries;
        ASSERT_TRUE(libraries.isValid());
        RecordFile::writeAtomically(libraries.filePath(QStringLiteral("libcrypto.so.3")), {});
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QString::fromLatin1(kChildVariable), QStringLiteral("1"));
        environment.insert(QStringLiteral("LD_LIBRARY_PATH"), libraries.path());
        QProcess child;
        child.setProcessEnvironment(environment);
        child.setProcessChannelMode(QProcess::MergedChannels);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral(
                "--gtest_filter=DeferredLibrariesMissing.TheBriefEditorSavesWithLibcryptoUnloadable") });
        ASSERT_TRUE(child.waitForStarted(30000));
        if (child.state() != QProcess::NotRunning && !child.waitForFinished(120000)) {
            endProcess(child);
            FAIL() << "the child did not finish";
        }
        const QByteArray output = child.readAll();
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << output.toStdString();
        EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }

    TempLibrary library;
    const Session session = writeFinishedRecording(QStringLiteral("20250301-140500-c0ffee01"),
        SessionKind::webFeedback, QDateTime::fromSecsSinceEpoch(1740837900), 30);
    const QString request = session.filePath(QStringLiteral("request.md"));
    RecordFile::writeAtomically(request, QByteArrayLiteral("# Review Brief\n\nMake it blue.\n"));

    ReviewBriefRequest brief;
    brief.setSession(session);
    brief.reload();
    brief.setText(QStringLiteral("# Review Brief\n\nMake it green.\n"));
    brief.save();
    EXPECT_FALSE(brief.statusIsError()) << brief.statusMessage().value_or(QString()).toStdString();
    EXPECT_EQ(
        RecordFile::read(request).value_or(QByteArray()), QByteArray("# Review Brief\n\nMake it green.\n"));

    // Written behind the editor's back: the save is refused, the other text kept.
    RecordFile::writeAtomically(request, QByteArrayLiteral("# Review Brief\n\nBy a tool.\n"));
    brief.setText(QStringLiteral("# Review Brief\n\nMake it red.\n"));
    brief.save();
    EXPECT_TRUE(brief.statusIsError());
    EXPECT_EQ(RecordFile::read(request).value_or(QByteArray()), QByteArray("# Review Brief\n\nBy a tool.\n"));

    // The digest is SHA-256 all the same, and libcrypto was indeed never loaded.
    EXPECT_EQ(Sha256::hexOf("abc"),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_FALSE(libcryptoMapped());
}

} // namespace
