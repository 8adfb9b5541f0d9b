#include "Platform/MediaModuleLoader.h"
#include "Core/TandrelError.h"
#include "Platform/FfmpegScreenRecorder.h"
#include "Platform/MediaModule.h"
#include "Platform/PocketSphinxTranscriber.h"
#include "Platform/QtVoiceRecorder.h"
#include "Support/HelperProcess.h"
#include "Support/SpeechAudio.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace {

const QString missingText = QStringLiteral("Tandrel's media library could not be loaded: ");

// In a process of its own, as the library is opened once per process: a
// transcription, a voice note over an existing one and a screen recording,
// each with the media library missing. Prints what each one reported.
int missingMediaLibraryMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString folder = QString::fromLocal8Bit(qgetenv("TANDREL_TEST_FOLDER"));

    PocketSphinxTranscriber::Settings english;
    english.locale = QLocale(QLocale::English, QLocale::UnitedStates);
    const TranscriptionResult transcript
        = PocketSphinxTranscriber::transcribeNow(QDir(folder).filePath(QStringLiteral("go.wav")), english);
    std::printf("transcription: %s\n", qPrintable(transcript.status));

    QtVoiceRecorder voice(nullptr);
    try {
        voice.start(folder, QStringLiteral("narration"), QStringLiteral("narration.caf"));
        std::printf("voice: started\n");
    } catch (const TandrelError &error) {
        std::printf("voice: %s\n", qPrintable(error.description()));
    }

    FfmpegScreenRecorder screen;
    QFuture<QString> started = screen.start(folder, ScreenCaptureSource::MicrophoneAudio::excluded, 0);
    try {
        std::printf("screen: started %s\n", qPrintable(started.result()));
    } catch (const TandrelError &error) {
        std::printf("screen: %s\n", qPrintable(error.description()));
    }
    return 0;
}

TANDREL_TEST_HELPER("media-library-missing", missingMediaLibraryMain);

// In a fresh process, several threads ask for the module at the same moment,
// as the start-up preload and a first capture may. Prints how many distinct
// modules they got, whether any got none, and the loader's reason.
int concurrentFirstUseMain(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kThreads = 8;
    std::vector<MediaModule *> modules(kThreads);
    std::atomic<int> waiting { kThreads };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            --waiting;
            while (waiting.load() > 0)
                std::this_thread::yield();
            modules[size_t(t)] = MediaModuleLoader::module();
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::set<MediaModule *> distinct(modules.begin(), modules.end());
    std::printf("distinct=%zu null=%d\n", distinct.size(), distinct.count(nullptr) ? 1 : 0);
    std::printf("reason=%s\n", qPrintable(MediaModuleLoader::unavailableReason()));
    return 0;
}

TANDREL_TEST_HELPER("media-library-concurrent", concurrentFirstUseMain);

} // namespace

// Without the media library, transcription, voice notes and screen recording
// each say why instead of taking Tandrel down, and the voice note that was to
// be replaced is still there.
TEST(MediaModuleLoaderTest, EachMediaUseSaysTheLibraryCouldNotBeLoadedAndKeepsTheEarlierNote)
{
    if (!PocketSphinxTranscriber::isModelInstalled())
        FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
    QTemporaryDir work;
    QTemporaryDir emptyPluginFolder;
    ASSERT_TRUE(work.isValid() && emptyPluginFolder.isValid());
    ASSERT_FALSE(tandrel::test::SpeechAudio::goForward(work.path(), QStringLiteral("go.wav")).isEmpty());
    ASSERT_TRUE(QDir(work.path()).mkpath(QStringLiteral("narration")));
    const QString earlierNote = work.filePath(QStringLiteral("narration/narration.caf"));
    const QByteArray earlierAudio("an earlier narration the user kept");
    {
        QFile note(earlierNote);
        ASSERT_TRUE(note.open(QIODevice::WriteOnly));
        note.write(earlierAudio);
    }

    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("media-library-missing"));
    environment.insert(QStringLiteral("TANDREL_TEST_FOLDER"), work.path());
    environment.insert(QStringLiteral("TANDREL_PLUGIN_DIR"), emptyPluginFolder.path());
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(helper.waitForFinished(120000));
    const QString output = QString::fromUtf8(helper.readAllStandardOutput());
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(helper.exitCode(), 0);

    const QStringList lines = output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << output.toStdString();
    EXPECT_TRUE(
        lines[0].startsWith(QStringLiteral("transcription: Could not open recorded audio: ") + missingText))
        << output.toStdString();
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("voice: ") + missingText)) << output.toStdString();
    EXPECT_TRUE(lines[2].startsWith(QStringLiteral("screen: ") + missingText)) << output.toStdString();
    for (const QString &line : lines)
        EXPECT_TRUE(line.contains(QLatin1String("libtandrel_media.so"))) << line.toStdString();

    QFile note(earlierNote);
    ASSERT_TRUE(note.open(QIODevice::ReadOnly));
    EXPECT_EQ(note.readAll(), earlierAudio);
}

// The preload thread and a first capture may ask for the media library at
// once: both get the one module, loaded once.
TEST(MediaModuleLoaderTest, ThreadsAskingAtTheSameMomentGetTheOneLoadedModule)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("media-library-concurrent"));
    environment.remove(QStringLiteral("TANDREL_PLUGIN_DIR"));
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationFilePath(), {});
    ASSERT_TRUE(helper.waitForFinished(60000));
    const QString output = QString::fromUtf8(helper.readAllStandardOutput());
    EXPECT_EQ(helper.exitStatus(), QProcess::NormalExit) << helper.readAllStandardError().toStdString();
    EXPECT_EQ(helper.exitCode(), 0);
    EXPECT_EQ(output, QStringLiteral("distinct=1 null=0\nreason=\n")) << output.toStdString();
}
