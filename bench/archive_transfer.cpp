// Recording archives on a 2 GiB recording, one run each, against the shell
// tools doing the same work on the same files:
//   verify  – hashing the archive against its manifest vs `sha256sum`
//             (target: at least 0.9x sha256sum's throughput);
//   export  – a verified complete export vs `cp -r` plus `sha256sum` of the
//             source and of the copy (target: at most 1.2x the time);
//   sizes   – RecordingStorage::bytes and the storage snapshot over 10,000
//             generated sessions vs `du -sb` (target: at most 1.5x).
#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Storage/RecordingArchiveManifest.h"
#include "Storage/RecordingArchiveService.h"
#include "Storage/RecordingStorage.h"
#include "Storage/StorageSnapshot.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr qint64 recordingBytes = 2LL * 1024 * 1024 * 1024;
constexpr int generatedSessions = 10'000;

double secondsOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

bool runTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    // clock: a tool the bench names, its end the state waited for
    process.start(program, arguments);
    return process.waitForFinished(-1) && process.exitCode() == 0;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

Session writeRecording(const QString &folder, const QString &id, qint64 videoBytes)
{
    Session session;
    session.id = id;
    session.createdAt = QDateTime::currentDateTimeUtc();
    session.folder = folder;
    session.kind = SessionKind::sop;
    SessionMeta meta;
    meta.id = id;
    meta.createdAt = session.createdAt;
    meta.final = true;
    meta.kind = SessionKind::sop;
    writeFile(folder + QStringLiteral("/meta.json"), TandrelJson::encodePretty(meta.toJson()));
    writeFile(folder + QStringLiteral("/sop.md"), "# SOP\n");
    writeFile(folder + QStringLiteral("/clicks/click-001.png"), QByteArray(4000, 'p'));
    if (videoBytes > 0) {
        QDir().mkpath(folder + QStringLiteral("/video"));
        QFile video(folder + QStringLiteral("/video/walkthrough.mov"));
        video.open(QIODevice::WriteOnly);
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        QRandomGenerator random(3);
        for (qint64 written = 0; written < videoBytes; written += block.size()) {
            random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
            video.write(block);
        }
    }
    return session;
}

void BM_ArchiveTransfer(benchmark::State &state)
{
    QTemporaryDir scratch;
    TandrelStorage::setOverrideRoot(scratch.filePath(QStringLiteral("Tandrel")));
    const Session session
        = writeRecording(scratch.filePath(QStringLiteral("Tandrel/sessions/20250101-000000-bench")),
            QStringLiteral("bench"), recordingBytes);
    const QString destination = scratch.filePath(QStringLiteral("exports"));
    const QString copies = scratch.filePath(QStringLiteral("copies"));
    QDir().mkpath(destination);
    QDir().mkpath(copies);
    const RecordingArchiveService service;

    for (auto _ : state) {
        QString archive;
        const double exportSeconds = secondsOf(
            [&] { archive = service.exportRecording(session, destination, false, [](const QString &) {}); });
        const QString video = archive + QStringLiteral("/video/walkthrough.mov");
        const double shellSeconds = secondsOf([&] {
            runTool(QStringLiteral("cp"), { QStringLiteral("-r"), session.folder, copies });
            runTool(
                QStringLiteral("sha256sum"), { session.folder + QStringLiteral("/video/walkthrough.mov") });
            runTool(QStringLiteral("sha256sum"),
                { copies + QStringLiteral("/20250101-000000-bench/video/walkthrough.mov") });
        });

        QFile manifestFile(archive + QStringLiteral("/tandrel-archive.json"));
        manifestFile.open(QIODevice::ReadOnly);
        const RecordingArchiveManifest manifest = RecordingArchiveManifest::decode(manifestFile.readAll());
        const double verifySeconds = secondsOf([&] { service.verify(manifest, archive); });
        const double sumSeconds = secondsOf([&] { runTool(QStringLiteral("sha256sum"), { video }); });

        state.SetIterationTime(exportSeconds);
        state.counters["export_s"] = exportSeconds;
        state.counters["cp_and_sha256sum_s"] = shellSeconds;
        state.counters["export_over_shell"] = exportSeconds / shellSeconds;
        state.counters["export_target_max"] = 1.2;
        state.counters["verify_MBps"] = static_cast<double>(recordingBytes) / 1e6 / verifySeconds;
        state.counters["sha256sum_MBps"] = static_cast<double>(recordingBytes) / 1e6 / sumSeconds;
        state.counters["verify_over_sha256sum"] = sumSeconds / verifySeconds;
        state.counters["verify_target_min"] = 0.9;
    }
    TandrelStorage::setOverrideRoot(std::nullopt);
}

void BM_LibrarySizes(benchmark::State &state)
{
    QTemporaryDir scratch;
    const QString root = scratch.filePath(QStringLiteral("Tandrel"));
    QList<Session> sessions;
    for (int i = 0; i < generatedSessions; ++i) {
        const QString id = QStringLiteral("20250101-000000-%1").arg(i, 8, 16, QLatin1Char('0'));
        sessions.append(writeRecording(root + QStringLiteral("/sessions/") + id, id, 0));
    }
    for (auto _ : state) {
        qint64 total = 0;
        const double bytesSeconds = secondsOf([&] { total = RecordingStorage::bytes(root); });
        const double scanSeconds
            = secondsOf([&] { benchmark::DoNotOptimize(StorageSnapshot::scan(root, sessions)); });
        const double duSeconds = secondsOf([&] {
            runTool(QStringLiteral("du"), { QStringLiteral("-sb"), root });
        });
        state.SetIterationTime(bytesSeconds);
        state.counters["sessions"] = generatedSessions;
        state.counters["library_bytes"] = static_cast<double>(total);
        state.counters["bytes_over_du"] = bytesSeconds / duSeconds;
        state.counters["scan_over_du"] = scanSeconds / duSeconds;
        state.counters["target_max"] = 1.5;
    }
}

} // namespace

BENCHMARK(BM_ArchiveTransfer)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_LibrarySizes)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
