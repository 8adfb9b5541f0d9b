// One keystroke in the skills list at 5,000 skills (three bundles, skills made
// in Tandrel and loose ones): the whole derivation the list redraws from
// (scope list, query, bundle sections, source sections in name order) against
// a plain scan that lower-cases and searches the same seven fields of the
// same records. The derivation should stay within 3x of the scan for the
// empty query and a three-letter one; the program fails when it does not.
#include "UI/Skills/SkillsCatalog.h"

#include <QElapsedTimer>
#include <QLocale>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

constexpr int skillCount = 5000;
std::map<std::string, double> g_meanSeconds;

struct Library
{
    QList<Skill> skills;
    QList<Skill> visible;
    QStringList bundles { QStringLiteral("Docs"), QStringLiteral("Design"), QStringLiteral("Ops") };
};

const Library &library()
{
    static const Library made = [] {
        Library library;
        const QStringList words { QStringLiteral("refund"), QStringLiteral("invoice"),
            QStringLiteral("deploy"), QStringLiteral("review"), QStringLiteral("Skill"),
            QStringLiteral("écrire"), QStringLiteral("Report") };
        for (int i = 0; i < skillCount; ++i) {
            Skill skill;
            SkillMetadata &metadata = skill.metadata;
            metadata.slug = QStringLiteral("skill-%1").arg(i);
            metadata.name = words.at(i % words.size()) + QStringLiteral(" helper %1").arg(skillCount - i);
            metadata.description
                = QStringLiteral("Does the %1 part of job %2").arg(words.at((i * 3) % words.size())).arg(i);
            metadata.tags = { QStringLiteral("tag%1").arg(i % 17), QStringLiteral("team%1").arg(i % 5) };
            if (i % 7 == 0)
                metadata.collection = QStringLiteral("Collection %1").arg(i % 4);
            if (i % 10 == 0)
                metadata.bundle = library.bundles.at(i % 3);
            if (i % 2 == 0)
                metadata.originSessionId = QStringLiteral("20260101-090000-%1").arg(i);
            if (i % 11 == 0)
                metadata.sourceRelativePath = QStringLiteral("pkg/%1").arg(i);
            metadata.updatedAt = QDateTime::fromSecsSinceEpoch(1'800'000'000 - i, Qt::UTC);
            library.skills.append(skill);
            if (!metadata.bundle)
                library.visible.append(skill);
        }
        return library;
    }();
    return made;
}

// What a list without preparation would do per keystroke: lower-case and search the seven fields.
int linearScan(const QList<Skill> &skills, const QString &query)
{
    const QString needle = query.toLower();
    int kept = 0;
    for (const Skill &skill : skills) {
        const SkillMetadata &metadata = skill.metadata;
        bool hit
            = metadata.name.toLower().contains(needle) || metadata.description.toLower().contains(needle);
        for (const QString &tag : metadata.tags)
            hit = hit || tag.toLower().contains(needle);
        for (const std::optional<QString> *field :
            { &metadata.collection, &metadata.bundle, &metadata.sourceLabel, &metadata.sourceRelativePath })
            hit = hit || (*field && (*field)->toLower().contains(needle));
        kept += hit ? 1 : 0;
    }
    return kept;
}

template <typename Work> void measure(benchmark::State &state, const std::string &key, Work work)
{
    double total = 0;
    int64_t rounds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        work();
        total += static_cast<double>(timer.nsecsElapsed()) / 1e9;
        ++rounds;
    }
    g_meanSeconds[key] = total / static_cast<double>(rounds);
}

const char *const queries[] = { "", "rep" };

void BM_Derivation(benchmark::State &state)
{
    static const SkillsCatalog catalog(library().skills, library().visible, library().bundles);
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    measure(state, std::string("derive:") + queries[state.range(0)], [&] {
        const SkillsListSections sections = catalog.sections(SkillsScope::all(), query);
        benchmark::DoNotOptimize(sections);
    });
}
BENCHMARK(BM_Derivation)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

void BM_LinearScan(benchmark::State &state)
{
    const QString query = QString::fromLatin1(queries[state.range(0)]);
    measure(state, std::string("scan:") + queries[state.range(0)],
        [&] { benchmark::DoNotOptimize(linearScan(library().skills, query)); });
}
BENCHMARK(BM_LinearScan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(0.5);

} // namespace

int main(int argc, char **argv)
{
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    int status = 0;
    for (const char *query : queries) {
        const auto derive = g_meanSeconds.find(std::string("derive:") + query);
        const auto scan = g_meanSeconds.find(std::string("scan:") + query);
        if (derive == g_meanSeconds.end() || scan == g_meanSeconds.end())
            continue;
        const double ratio = derive->second / scan->second;
        std::printf(
            "skills list, one keystroke at %d skills, query \"%s\": derivation/scan %.2f (goal at most 3)\n",
            skillCount, query, ratio);
        if (ratio > 3.0)
            status = 1;
    }
    return status;
}
