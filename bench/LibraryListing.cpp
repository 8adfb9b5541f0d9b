// Listing sessions and skills from disk at 1,000 and 10,000 entries: the cost
// should grow linearly, so the printed 10,000/1,000 ratio should stay near 10.
#include "Core/TandrelJson.h"
#include "Core/TandrelStorage.h"
#include "Library/SessionStore.h"
#include "Library/SkillStore.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>

namespace {

std::map<std::pair<std::string, int64_t>, double> g_meanSeconds;

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(bytes);
}

void makeSessions(int count)
{
    const QString root = SessionStore::sessionsRoot();
    for (int i = 0; i < count; ++i) {
        const QString id = QStringLiteral("20250101-%1-%2").arg(i, 6, 10, QLatin1Char('0')).arg(i, 8, 16, QLatin1Char('0'));
        QDir().mkpath(root + QLatin1Char('/') + id + QStringLiteral("/out"));
        const QJsonObject meta{{"createdAt", TandrelJson::formatDate(QDateTime::fromSecsSinceEpoch(1700000000 + i))},
                               {"final", true}, {"id", id}, {"kind", "sop"}, {"schema", 1},
                               {"stoppedAt", TandrelJson::formatDate(QDateTime::fromSecsSinceEpoch(1700000100 + i))}};
        writeFile(root + QLatin1Char('/') + id + QStringLiteral("/meta.json"), TandrelJson::encodePretty(meta));
    }
}

void makeSkills(int count)
{
    const QString root = SkillStore::skillsRoot();
    SkillLibrary library;
    for (int i = 0; i < count; ++i) {
        SkillMetadata meta;
        meta.slug = QStringLiteral("skill-%1").arg(i);
        meta.name = QStringLiteral("Skill %1").arg(i);
        meta.description = QStringLiteral("Does thing number %1").arg(i);
        meta.tags = {QStringLiteral("tag%1").arg(i % 17)};
        meta.contentHash = SkillStore::contentHash(meta.slug);
        meta.packageHash = meta.contentHash;
        meta.createdAt = QDateTime::fromSecsSinceEpoch(1700000000 + i);
        meta.updatedAt = meta.createdAt;
        library.skills.append(meta);
        QDir().mkpath(root + QLatin1Char('/') + meta.slug);
        writeFile(root + QLatin1Char('/') + meta.slug + QStringLiteral("/SKILL.md"),
                  QStringLiteral("---\nname: %1\ndescription: test\n---\n\nBody of the skill.\n").arg(meta.name).toUtf8());
    }
    SkillStore::saveLibrary(library);
}

template<typename Make, typename List>
void runListing(benchmark::State &state, const char *what, Make make, List list)
{
    QTemporaryDir dir;
    TandrelStorage::setOverrideRoot(dir.filePath(QStringLiteral("Tandrel")));
    const int count = static_cast<int>(state.range(0));
    make(count);
    double total = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const auto listed = list();
        total += timer.nsecsElapsed() / 1e9;
        ++rounds;
        if (listed.size() != count)
            state.SkipWithError("wrong count listed");
        benchmark::DoNotOptimize(listed);
    }
    g_meanSeconds[{what, count}] = total / static_cast<double>(rounds);
    state.counters["items"] = count;
    TandrelStorage::setOverrideRoot(std::nullopt);
}

void BM_ListSessions(benchmark::State &state)
{
    runListing(state, "sessions", makeSessions, [] { return SessionStore::listSessions(); });
}
BENCHMARK(BM_ListSessions)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

void BM_ListSkills(benchmark::State &state)
{
    runListing(state, "skills", makeSkills, [] { return SkillStore::listSkills(); });
}
BENCHMARK(BM_ListSkills)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1.0);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const char *what : {"sessions", "skills"}) {
        const auto small = g_meanSeconds.find({what, 1000});
        const auto large = g_meanSeconds.find({what, 10000});
        if (small != g_meanSeconds.end() && large != g_meanSeconds.end())
            std::printf("listing %s: 10,000/1,000 time ratio %.2f (linear growth is 10)\n", what,
                        large->second / small->second);
    }
    return 0;
}
