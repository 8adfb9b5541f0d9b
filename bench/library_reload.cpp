// Full reload of the library model (sessions, projects, skills, prompts)
// on a large library and on one a tenth its size. The reload should grow
// linearly and stay well under a second at the large size, and the GUI
// thread should never go a frame (16 ms) without running its event loop.

#include "Core/RecordFile.h"
#include "Core/TandrelStorage.h"
#include "Library/ProjectStore.h"
#include "Library/PromptStore.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Library/SkillStore.h"
#include "Model/LibraryModel.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

struct LibrarySize
{
    int sessions;
    int projects;
    int skills;
    int prompts;
};

constexpr LibrarySize fullSize { 10000, 500, 2000, 2000 };
constexpr LibrarySize tenthSize { 1000, 50, 200, 200 };

QDateTime at(qint64 seconds)
{
    return QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC);
}

// Writes the files directly (the stores rewrite their index on every save,
// which would make building the library quadratic).
void buildLibrary(const QString &root, const LibrarySize &size)
{
    TandrelStorage::setOverrideRoot(root);
    const QString sessionsRoot = SessionStore::sessionsRoot();
    for (int i = 0; i < size.sessions; ++i) {
        SessionMeta meta;
        meta.id = QStringLiteral("20250101-000000-%1").arg(i, 8, 16, QLatin1Char('0'));
        meta.createdAt = at(1700000000 + i);
        meta.stoppedAt = at(1700000060 + i);
        meta.final = true;
        meta.kind = static_cast<SessionKind>(i % 4);
        const QString folder = sessionsRoot + QLatin1Char('/') + meta.id;
        QDir().mkpath(folder);
        RecordFile::writeJson(folder + QStringLiteral("/meta.json"), meta.toJson());
    }
    for (int i = 0; i < size.projects; ++i) {
        Project project;
        project.id = QStringLiteral("20250101-000000-project-%1").arg(i);
        project.name = QStringLiteral("Project %1").arg(i);
        project.createdAt = at(1700000000);
        project.updatedAt = at(1700000000 + i);
        for (int s = 0; s < 5; ++s) {
            ProjectStep step;
            step.id = QStringLiteral("process-%1").arg(s + 1);
            step.name = QStringLiteral("Process %1").arg(s + 1);
            if (s > 0)
                step.dependsOn = { QStringLiteral("process-%1").arg(s) };
            project.steps.append(step);
        }
        ProjectStore::save(project);
    }

    SkillLibrary skills;
    const QString skillsRoot = SkillStore::skillsRoot();
    for (int i = 0; i < size.skills; ++i) {
        SkillMetadata metadata;
        metadata.slug = QStringLiteral("skill-%1").arg(i);
        metadata.name = QStringLiteral("Skill %1").arg(i);
        metadata.tags = { QStringLiteral("tag-%1").arg(i % 50) };
        metadata.collection = QStringLiteral("Collection %1").arg(i % 20);
        metadata.createdAt = at(1700000000);
        metadata.updatedAt = at(1700000000 + (i * 7919) % size.skills);
        const QString body = QStringLiteral("---\nname: %1\n---\n\n## Steps\n1. Do it.").arg(metadata.name);
        metadata.contentHash = SkillStore::contentHash(body);
        QDir().mkpath(skillsRoot + QLatin1Char('/') + metadata.slug);
        RecordFile::writeText(
            skillsRoot + QLatin1Char('/') + metadata.slug + QStringLiteral("/SKILL.md"), body);
        skills.skills.append(metadata);
        if (!skills.collections.contains(*metadata.collection))
            skills.collections.append(*metadata.collection);
    }
    SkillStore::saveLibrary(skills);

    PromptLibrary prompts;
    const QString promptsRoot = PromptStore::promptsRoot();
    for (int i = 0; i < size.prompts; ++i) {
        PromptMetadata metadata;
        metadata.slug = QStringLiteral("prompt-%1").arg(i);
        metadata.name = QStringLiteral("Prompt %1").arg(i);
        metadata.tags = { QStringLiteral("tag-%1").arg(i % 40) };
        metadata.createdAt = at(1700000000);
        metadata.updatedAt = at(1700000000 + (i * 7919) % size.prompts);
        const QString body = QStringLiteral("# %1\n\nWrite the reusable prompt here.").arg(metadata.name);
        metadata.contentHash = SkillStore::contentHash(body);
        QDir().mkpath(promptsRoot + QLatin1Char('/') + metadata.slug);
        RecordFile::writeText(
            promptsRoot + QLatin1Char('/') + metadata.slug + QStringLiteral("/PROMPT.md"), body);
        prompts.prompts.append(metadata);
    }
    PromptStore::saveLibrary(prompts);
}

struct BuiltLibrary
{
    QTemporaryDir dir;
    QString root() const { return dir.path() + QStringLiteral("/Tandrel"); }
};

BuiltLibrary &library(const LibrarySize &size)
{
    static std::unique_ptr<BuiltLibrary> full;
    static std::unique_ptr<BuiltLibrary> tenth;
    std::unique_ptr<BuiltLibrary> &slot = size.sessions == fullSize.sessions ? full : tenth;
    if (!slot) {
        slot = std::make_unique<BuiltLibrary>();
        buildLibrary(slot->root(), size);
    }
    return *slot;
}

void reloadBenchmark(benchmark::State &state, const LibrarySize &size)
{
    BuiltLibrary &built = library(size);
    TandrelStorage::setOverrideRoot(built.root());
    PendingSaveCoordinator coordinator;
    LibraryModel model(&coordinator, SOPRecoveryStore(built.root() + QStringLiteral("/recovery/sops")));
    for (auto _ : state) {
        model.reload();
        benchmark::DoNotOptimize(model.sessions().size());
    }
    state.counters["sessions"] = static_cast<double>(model.sessions().size());
    state.counters["skills"] = static_cast<double>(model.skills().size());
}

void BM_FullReload_Tenth(benchmark::State &state)
{
    reloadBenchmark(state, tenthSize);
}
void BM_FullReload_Full(benchmark::State &state)
{
    reloadBenchmark(state, fullSize);
}
BENCHMARK(BM_FullReload_Tenth)->Unit(benchmark::kMillisecond)->MinTime(1.0);
BENCHMARK(BM_FullReload_Full)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Median of a few reloads, for the summary line.
double medianReloadMs(const LibrarySize &size)
{
    BuiltLibrary &built = library(size);
    TandrelStorage::setOverrideRoot(built.root());
    PendingSaveCoordinator coordinator;
    LibraryModel model(&coordinator, SOPRecoveryStore(built.root() + QStringLiteral("/recovery/sops")));
    std::vector<double> times;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer timer;
        timer.start();
        model.reload();
        times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// The longest stretch the GUI thread spends without running its event loop
// while full reloads run: the largest gap between ticks of a 1 ms timer.
double longestGuiBlockMs(const LibrarySize &size)
{
    BuiltLibrary &built = library(size);
    TandrelStorage::setOverrideRoot(built.root());
    PendingSaveCoordinator coordinator;
    LibraryModel model(&coordinator, SOPRecoveryStore(built.root() + QStringLiteral("/recovery/sops")));

    QElapsedTimer clock;
    clock.start();
    qint64 lastTickNs = 0;
    qint64 longestNs = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestNs = std::max(longestNs, now - lastTickNs);
        lastTickNs = now;
    });
    QEventLoop loop;
    // clock: the reloads start after a few ticks, so that the gap they cause is measured from a steady beat
    QTimer::singleShot(20, [&] {
        for (int i = 0; i < 3; ++i)
            model.reload();
        // Let the ticks after the last swap-in be counted too.
        // clock: the ticks counted after the last reload are the measurement's tail
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
    });
    lastTickNs = clock.nsecsElapsed();
    tick.start();
    // clock: the event loop whose ticks are measured, ended by the timer above
    loop.exec();
    return static_cast<double>(longestNs) / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    const double tenthMs = medianReloadMs(tenthSize);
    const double fullMs = medianReloadMs(fullSize);
    std::printf("full reload, %d sessions, %d projects, %d skills, %d prompts: %.1f ms\n", fullSize.sessions,
        fullSize.projects, fullSize.skills, fullSize.prompts, fullMs);
    std::printf("full reload, a tenth of that: %.1f ms\n", tenthMs);
    std::printf("ratio: %.2f (10 is linear); target: full reload well under 1000 ms\n", fullMs / tenthMs);
    const double blockedMs = longestGuiBlockMs(fullSize);
    std::printf("longest GUI-thread block during full reloads of %d sessions: %.1f ms (goal: under 16 ms)\n",
        fullSize.sessions, blockedMs);
    TandrelStorage::setOverrideRoot(std::nullopt);
    return 0;
}
