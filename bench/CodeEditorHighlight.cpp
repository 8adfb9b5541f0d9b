// The code editor's whole-text highlighting pass over 1 MiB of Markdown and of
// JSON, against `grep -P -o` running the same patterns over the same file in
// the same run. The pass should stay within 3 times grep's time.
#include "UI/Editors/CodeHighlightPass.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr qsizetype targetBytes = 1024 * 1024;

QString repeatToSize(const QString &block)
{
    QString text;
    while (text.toUtf8().size() < targetBytes)
        text += block;
    return text;
}

QString markdownSample()
{
    return repeatToSize(QStringLiteral(
        "---\nname: review-brief\ndescription: \"A sample\" brief\n---\n\n"
        "## What to change\n\nThe button on https://example.com/pricing # pricing page overlaps the footer.\n"
        "Steps: open the page, scroll to \"Plans\", resize to 800 px wide.\n\n"
        "### Évidence — résumé\n\n- Console: `TypeError: x is undefined` // line 42\n"
        "- Network: GET /api/plans → 500\n\nNote: keep the layout for wide screens.\n\n"));
}

QString jsonSample()
{
    return repeatToSize(
        QStringLiteral("  {\n    \"id\": \"pin-0001\",\n    \"included\": true,\n    \"url\": "
                       "\"https://example.com/a//b\",\n"
                       "    \"note\": null,\n    \"selector\": \"#main > .card\",\n    \"visible\": false,\n"
                       "    \"text\": \"Prix réduit — 20 %\"\n  },\n"));
}

double grepSeconds(const QString &file, const QStringList &patterns)
{
    QElapsedTimer timer;
    timer.start();
    for (const QString &pattern : patterns) {
        QProcess grep;
        grep.setStandardOutputFile(QProcess::nullDevice());
        grep.start(QStringLiteral("grep"), { QStringLiteral("-P"), QStringLiteral("-o"), pattern, file });
        grep.waitForFinished(-1);
    }
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

void BM_HighlightPassVersusGrep(benchmark::State &state, SkillFileLanguage language, QString text)
{
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("sample"));
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(text.toUtf8()) < 0) {
        state.SkipWithError("cannot write the sample file");
        return;
    }
    out.close();
    const QStringList patterns = CodeHighlightPass::patternSources(language);

    double passTotal = 0;
    double grepTotal = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        auto runs = CodeHighlightPass::byteRuns(text, CodeHighlightPass::stylesFor(language, text));
        benchmark::DoNotOptimize(runs);
        const double passSeconds
            = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(passSeconds);
        passTotal += passSeconds;
        grepTotal += grepSeconds(file, patterns);
    }
    state.counters["pass_ms"] = passTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["grep_ms"] = grepTotal * 1000 / static_cast<double>(state.iterations());
    state.counters["pass_over_grep"] = passTotal / grepTotal;
    state.counters["target_ratio"] = 3.0;
}

} // namespace

BENCHMARK_CAPTURE(BM_HighlightPassVersusGrep, markdown, SkillFileLanguage::markdown, markdownSample())
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_HighlightPassVersusGrep, json, SkillFileLanguage::json, jsonSample())
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
