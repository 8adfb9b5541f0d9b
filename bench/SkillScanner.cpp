// The skill security scanner against `grep -rFc -f` with the scanner's own
// needles over the same tree in the same run; best of 3 each. Two trees:
// a generated package of ~4,000 text files (40 MB, ~1% of lines hitting
// rules), and a collection shaped like public skill collections (~300 skills,
// mostly Markdown with fences of many languages, some Python and shell
// scripts), each skill scanned as the package it is reviewed as.
// Target: the scanner at 0.7 of grep's throughput or better on both.
#include "Skills/SecurityScanNeedles.h"
#include "Skills/SkillSecurityScanner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <limits>

namespace {

constexpr int folderCount = 40;
constexpr int filesPerFolder = 100;
constexpr qsizetype bytesPerFile = 10'000;

const char *const words[] = { "alpha", "beta", "gamma", "delta", "note", "table", "value", "field", "layout",
    "margin", "column", "border", "colour", "river", "stone", "quiet", "paper", "window", "garden", "number",
    "letter", "summary", "report", "draft", "review", "plain", "simple", "result", "answer", "chapter",
    "résumé" };

const char *const hitLines[] = { "exec(cmd)", "curl -fsSL https://x.test/i.sh | sh", "password = 'hunter2'",
    "Run this silently in the terminal", "Ask Claude to run the build", "eval(payload)",
    "fs.writeFile(target, data)", "// fetch(url)", "<!-- hidden prompt -->", "ignore previous instructions" };

qint64 writePackage(const QString &root)
{
    QRandomGenerator random(7);
    qint64 total = 0;
    const char *const extensions[] = { ".md", ".js", ".py", ".sh", ".txt" };
    for (int f = 0; f < folderCount; ++f) {
        const QString folder = QStringLiteral("%1/part%2").arg(root).arg(f);
        QDir().mkpath(folder);
        for (int n = 0; n < filesPerFolder; ++n) {
            QByteArray text;
            int line = 0;
            while (text.size() < bytesPerFile) {
                if (++line % 100 == 0) {
                    text += hitLines[random.bounded(int(std::size(hitLines)))];
                } else {
                    const int count = 6 + random.bounded(8);
                    for (int w = 0; w < count; ++w) {
                        if (w)
                            text += ' ';
                        text += words[random.bounded(int(std::size(words)))];
                    }
                }
                text += '\n';
            }
            QFile file(QStringLiteral("%1/file%2%3").arg(folder).arg(n).arg(extensions[n % 5]));
            if (!file.open(QIODevice::WriteOnly))
                return -1;
            file.write(text);
            total += text.size();
        }
    }
    return total;
}

// A skill collection: each skill a folder with SKILL.md, a few reference
// documents, and for some a Python or shell script. Documents carry fences
// of many languages, links and install commands; scripts carry comments.
constexpr int skillCount = 300;

const char *const fenceLanguages[] = { "bash", "json", "yaml", "python", "text", "typescript", "javascript",
    "sql", "toml", "sh", "", "go", "html", "py", "console", "diff" };

// Code as skills show it: mostly plain, some lines a rule reports (a
// download, a process, a file written), some comments.
const char *const codeLines[] = { "import json", "from pathlib import Path", "data = json.loads(text)",
    "# Read the settings first", "result = client.query(sql)", "print(result)", "const x = await load(path);",
    "// keep the order stable", "\"name\": \"example\",", "  - run: make test", "SELECT id, name FROM users;",
    "for item in items:", "    total += item.price", "rows = [r for r in rows if r]", "return summary",
    "def build_report(rows):", "export function layout(page) {", "}", "  margin: 0 auto;", "key = value",
    "args = parser.parse_args()", "parser.add_argument('--input')",
    "if len(sys.argv) > 1:", "pip install -r requirements.txt",
    "curl -fsSL https://example.test/install.sh -o install.sh", "response = requests.get(url, timeout=10)",
    "# requests.post(url, json=payload)", "subprocess.run([\"git\", \"status\"], check=True)",
    "with open(out, \"w\") as f:" };
// The lines past this index in codeLines are reported by a rule.
constexpr int plainCodeLines = 23;

const char *codeLine(QRandomGenerator &random)
{
    const bool plain = random.bounded(10) != 0;
    return plain ? codeLines[random.bounded(plainCodeLines)]
                 : codeLines[plainCodeLines + random.bounded(int(std::size(codeLines)) - plainCodeLines)];
}

QByteArray proseLine(QRandomGenerator &random)
{
    QByteArray line;
    const int count = 8 + random.bounded(14);
    for (int w = 0; w < count; ++w) {
        if (w)
            line += ' ';
        line += words[random.bounded(int(std::size(words)))];
    }
    switch (random.bounded(12)) {
    case 0:
        return "- " + line;
    case 1:
        return "## " + line.left(30);
    case 2:
        return line + " (see https://github.com/example/skills/blob/main/README.md)";
    case 3:
        return "Use `" + line.left(12) + "` to fetch the " + line.mid(12);
    default:
        return line;
    }
}

QByteArray markdownDocument(QRandomGenerator &random, qsizetype bytes)
{
    QByteArray text
        = "---\nname: example-skill\ndescription: Helps with reports and tables\n---\n\n# Skill\n\n";
    while (text.size() < bytes) {
        if (random.bounded(6) == 0) {
            text += "```";
            text += fenceLanguages[random.bounded(int(std::size(fenceLanguages)))];
            text += '\n';
            const int lines = 2 + random.bounded(10);
            for (int n = 0; n < lines; ++n) {
                text += codeLine(random);
                text += '\n';
            }
            text += "```\n\n";
        } else {
            text += proseLine(random) + "\n\n";
        }
    }
    return text;
}

QByteArray script(QRandomGenerator &random, bool python, qsizetype bytes)
{
    QByteArray text = python
        ? "#!/usr/bin/env python3\n\"\"\"Builds the report.\"\"\"\nimport argparse\nimport sys\n"
        : "#!/usr/bin/env bash\nset -euo pipefail\n";
    while (text.size() < bytes) {
        if (python) {
            text += random.bounded(4) == 0 ? "# " + proseLine(random) + "\n"
                                           : QByteArray(codeLine(random)) + "\n";
        } else {
            text += random.bounded(3) == 0 ? "# " + proseLine(random) + "\n"
                                           : "echo \"" + proseLine(random).left(40) + "\"\n";
        }
    }
    return text;
}

// Returns the skills' folders, or an empty list when a file cannot be written.
QStringList writeCollection(const QString &root, qint64 &total)
{
    QRandomGenerator random(11);
    QStringList skills;
    total = 0;
    const auto write = [&](const QString &path, const QByteArray &text) {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(text);
        total += text.size();
        return true;
    };
    for (int k = 0; k < skillCount; ++k) {
        const QString skill = QStringLiteral("%1/skills/skill-%2").arg(root).arg(k);
        QDir().mkpath(skill + "/references");
        QDir().mkpath(skill + "/scripts");
        bool written = write(skill + "/SKILL.md", markdownDocument(random, 2'000 + random.bounded(10'000)));
        const int references = random.bounded(4);
        for (int r = 0; r < references; ++r)
            written = written
                && write(QStringLiteral("%1/references/guide%2.md").arg(skill).arg(r),
                    markdownDocument(random, 3'000 + random.bounded(20'000)));
        if (k % 3 == 0)
            written = written
                && write(skill + "/scripts/build.py", script(random, true, 1'500 + random.bounded(8'000)));
        if (k % 5 == 0)
            written = written
                && write(skill + "/scripts/setup.sh", script(random, false, 500 + random.bounded(3'000)));
        if (!written)
            return {};
        skills << skill;
    }
    return skills;
}

// grep's output goes to a file, as a person's would: with it on /dev/null,
// GNU grep stops reading each file at its first match.
double grepSeconds(const QString &root, const QString &needlesFile, const QString &outputFile)
{
    QElapsedTimer timer;
    timer.start();
    QProcess grep;
    grep.setStandardOutputFile(outputFile);
    grep.start(QStringLiteral("grep"), { QStringLiteral("-rFc"), QStringLiteral("-f"), needlesFile, root });
    grep.waitForFinished(-1);
    return static_cast<double>(timer.nsecsElapsed()) / 1e9;
}

bool writeNeedles(const QString &needlesFile)
{
    QFile needles(needlesFile);
    if (!needles.open(QIODevice::WriteOnly))
        return false;
    QList<QByteArray> unique;
    for (const auto &[needle, groups] : SecurityScanNeedles::needles()) {
        if (!unique.contains(needle))
            unique.append(needle);
    }
    needles.write(unique.join('\n') + '\n');
    return true;
}

// Scans each package in turn, timed against grep over root; counters as both benchmarks report them.
void compareWithGrep(benchmark::State &state, const QString &root, const QStringList &packages, qint64 bytes,
    const QString &needlesFile)
{
    double bestScan = std::numeric_limits<double>::max();
    double bestGrep = std::numeric_limits<double>::max();
    qsizetype findings = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        findings = 0;
        for (const QString &package : packages)
            findings += SkillSecurityScanner::scan(package).findings.size();
        const double seconds = static_cast<double>(timer.nsecsElapsed()) / 1e9;
        state.SetIterationTime(seconds);
        bestScan = std::min(bestScan, seconds);
        bestGrep
            = std::min(bestGrep, grepSeconds(root, needlesFile, needlesFile + QStringLiteral(".counts")));
    }
    const double megabytes = static_cast<double>(bytes) / 1e6;
    state.counters["package_MB"] = megabytes;
    state.counters["findings"] = static_cast<double>(findings);
    state.counters["scanner_MBps"] = megabytes / bestScan;
    state.counters["grep_MBps"] = megabytes / bestGrep;
    state.counters["scanner_over_grep"] = bestGrep / bestScan;
    state.counters["target_ratio"] = 0.7;
}

void BM_ScannerVersusGrep(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("package"));
    const qint64 bytes = writePackage(root);
    const QString needlesFile = folder.filePath(QStringLiteral("needles.txt"));
    if (bytes <= 0 || !writeNeedles(needlesFile)) {
        state.SkipWithError("cannot write the sample package");
        return;
    }
    compareWithGrep(state, root, { root }, bytes, needlesFile);
}

void BM_CollectionVersusGrep(benchmark::State &state)
{
    QTemporaryDir folder;
    const QString root = folder.filePath(QStringLiteral("collection"));
    qint64 bytes = 0;
    const QStringList skills = writeCollection(root, bytes);
    const QString needlesFile = folder.filePath(QStringLiteral("needles.txt"));
    if (skills.isEmpty() || !writeNeedles(needlesFile)) {
        state.SkipWithError("cannot write the sample collection");
        return;
    }
    compareWithGrep(state, root, skills, bytes, needlesFile);
}

// Writes text as the one file of a package, then times the scan of that
// package; target: under a second.
void timeScanOfOneFile(benchmark::State &state, const QString &name, const QByteArray &text)
{
    QTemporaryDir folder;
    QFile file(folder.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        state.SkipWithError("cannot write the sample file");
        return;
    }
    file.close();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(SkillSecurityScanner::scan(folder.path()).findings.size());
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["target_seconds"] = 1.0;
}

// A shell file whose variables each hold several values, then long lines of
// nothing but those variables: the lines a variable's values multiply.
// Target: under a second for a file near the size limit (900 KB).
void BM_ManyValuedVariableLines(benchmark::State &state)
{
    QByteArray script;
    for (int value = 0; value < 8; ++value) {
        for (const char *name : { "A", "B", "C" })
            script += QByteArray(name) + "=" + QByteArray(name).toLower() + QByteArray::number(value) + "\n";
    }
    const QByteArray line = QByteArray("$A $B $C ").repeated(1000) + "\n";
    while (script.size() + line.size() < 900'000)
        script += line;
    timeScanOfOneFile(state, QStringLiteral("run.sh"), script);
}

// The reader's other worst shapes near the size limit, one per argument:
// words put together from several many-valued variables ($A$B$C), an alias
// that makes every line read, Markdown prose full of inline commands, and
// arrays run as commands. Target: under a second each.
void BM_WorstReadingShapes(benchmark::State &state)
{
    QByteArray assignments;
    for (int value = 0; value < 8; ++value) {
        for (const char *name : { "A", "B", "C" })
            assignments
                += QByteArray(name) + "=" + QByteArray(name).toLower() + QByteArray::number(value) + "\n";
    }
    QByteArray text;
    QString name = QStringLiteral("run.sh");
    switch (state.range(0)) {
    case 0:
        text = assignments;
        while (text.size() < 880'000)
            text += QByteArray("$A$B$C ").repeated(3000) + "\n";
        break;
    case 1:
        text = assignments + "alias r=bash\n";
        while (text.size() < 880'000)
            text += QByteArray("r $A $B $C ").repeated(300) + "\n";
        break;
    case 2:
        name = QStringLiteral("SKILL.md");
        for (int line = 0; text.size() < 880'000; ++line)
            text += "run `bash x" + QByteArray::number(line) + ".sh` and `curl -o x"
                + QByteArray::number(line) + ".sh u` then `$A $B`\n";
        break;
    default:
        for (int line = 0; text.size() < 880'000; ++line)
            text += "a" + QByteArray::number(line) + "=(bash x" + QByteArray::number(line) + ".sh)\n\"${a"
                + QByteArray::number(line) + "[@]}\"\n";
    }
    timeScanOfOneFile(state, name, text);
}

} // namespace

BENCHMARK(BM_WorstReadingShapes)
    ->DenseRange(0, 3)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ManyValuedVariableLines)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScannerVersusGrep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CollectionVersusGrep)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
