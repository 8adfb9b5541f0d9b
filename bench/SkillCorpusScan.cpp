// The skill security scanner over real skill collections: every folder that
// holds a SKILL.md below the folders named in TANDREL_SKILL_CORPUS (separated
// by ':'), each scanned as the package it is reviewed as. The collections are
// not part of the tree; without the variable the benchmark is skipped.
// Target: no slower than the scanner before data files and every archive
// reading were searched; compare instruction counts, e.g.
//   valgrind --tool=callgrind bench_SkillCorpusScan --benchmark_filter=Corpus
// Measured (callgrind instructions of one scan as here, the collections anthropics/skills,
// vercel-labs/agent-skills, NVIDIA/skills, UiPath/skills, adobe/skills; 563
// skills): 96ed00c 3.32 G; 0ba8593 10.40 G; with each line's signs found in
// one pass and searches without Qt's per-call tables 8.33 G; with the needle
// automaton four bytes a step (its ASCII test outside the walk), known
// programs' names read with one look-up a byte and runners' line numbers
// counted by memchr 7.98 G (2.4x). Where the rest goes: the unread-code
// reading 4.6 G (each worth-reading line parsed as a shell's: 1.09 G; the
// whole-file pass for known programs' names 0.73 G, for runners in code
// 0.67 G, for the needles' ends 0.31 G), the line rules 2.15 G (of which
// the needle automaton over every line 0.79 G), the other archive readings
// of every file 0.36 G.
// Since, with data searched, every archive reading and shell text read
// as a whole file: 18.07 G at 33ad2b3, 22.54 G at 9290ac4 (the whole-file
// reading +24%); with here-document bodies read again, doubtful "<<" and
// dash's quoting read both ways, data of any bytes read across lines and
// programs named by parameters 26.18 G; with double-quoted pieces copied
// a run at a time and the whole text's $' and backslash-newline found by
// memchr 23.73 G (still 1.05x 9290ac4). Where it goes now: ShellWords::read
// 4.3 G (mostly the line by line reading of every text file, per-byte
// appends in readWord), ExpandedProgram::lines 3.4 G, readAcrossLines 3.0 G
// (data of any bytes read across lines: scanData 2.6 G in all).
// 23.76 G at e10da78; with built text followed into every route a shell
// runs text from (eval, source <(…), here-strings, trap, a variable), the
// wrappers' and writers' option grammars and descriptors named as files
// 24.12 G (1.015x): ExpandedProgram::lines 3.43 -> 3.91 G, of which the
// routes of built text 0.34 G. Gating those routes on runner names per
// line cost more (24.72 G) than it saved.
// With text not written in the script followed to every place a shell
// evaluates it (through variables, arguments and written files) 22.10 G at
// 2cc33d0 (0.92x of 24.12 G): that walk runs on a script as written and on
// each shell fence alone, and a Markdown file's fences are read without
// first asking the whole file's lines (which had cost more than the walk).
// With a shell text below critical only where every program it meets is known
// to keep unwritten text as data, and the package's scripts, Makefile recipes
// and npm scripts walked together: 22.74 G (main measured the same day at
// 21.98 G; +3.5%, over the 22.10 G goal): the walk's visit 1.44 G, the
// package's walk 1.07 G.
// With shells on descriptors, coprocs and >(…), programs and variables that
// run a command line, every arithmetic form, checks guarding only their own
// block and names redefined anywhere in the package: 22.92 G (main measured
// the same day at 22.73 G; +0.9%, still over the 22.10 G goal): the
// package's walk 1.02 -> 1.25 G, a text's walk alone 0.59 -> 0.63 G.
// With scripts written by shipped Python or node programs followed and
// command_not_found_handle: 23.82 G. With token shapes found in one walk of
// a line (not one search per shape), the writing calls of other languages
// likewise, here-document signs counted only at a "<<" and names looked up
// once: 21.51 G (same verdicts).
// 23.36 G at 750bfb9, where it went: the unread-code reading 4.81 G (the
// whole-file walk 3.66 G), ShellWords::read 4.31 G (3.33 G of it the line
// rules reading every line with a quote word by word), the line rules'
// own pass 2.83 G, readAcrossLines 2.54 G, names other files hold 1.12 G.
// With a line no quote or escape can glue or decode not read word by word
// where only changed lines are kept, lines read where they stand, shell
// bytes classed by one table and no name kept once any may be written:
// 19.49 G (0.83x; same verdicts and findings).
// With lines the shell reading stops short of held, and a word of several
// quotings read whole where its value glues a name: 20.20 G (main 19.52 G
// the same hour, +3.5%; under the
// 22.10 G goal; same verdicts and findings as main).
// With TANDREL_SKILL_CORPUS_VERDICTS set to a file, one line per skill is
// written there: its path, its counts by severity and its findings' keys, so
// two builds' verdicts can be compared with diff.
#include "Skills/SkillSecurityScanner.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <benchmark/benchmark.h>

#include <algorithm>

namespace {

QStringList corpusSkills(QStringList &roots)
{
    roots = qEnvironmentVariable("TANDREL_SKILL_CORPUS").split(u':', Qt::SkipEmptyParts);
    QStringList skills;
    for (const QString &root : roots) {
        QDirIterator it(
            root, { QStringLiteral("SKILL.md") }, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext())
            skills << QFileInfo(it.next()).absolutePath();
    }
    std::sort(skills.begin(), skills.end());
    return skills;
}

QByteArray verdictLine(const QString &skill, const SkillSecurityReport &report)
{
    QStringList keys;
    for (const SecurityFinding &finding : report.findings)
        keys << QStringLiteral("%1|%2|%3|%4")
                    .arg(int(finding.severity))
                    .arg(finding.category, finding.filePath)
                    .arg(finding.line.value_or(0));
    keys.sort();
    return QStringLiteral("%1 critical=%2 high=%3 notice=%4 %5\n")
        .arg(skill)
        .arg(report.criticalCount())
        .arg(report.highCount())
        .arg(report.noticeCount())
        .arg(keys.join(u' '))
        .toUtf8();
}

void BM_CorpusScan(benchmark::State &state)
{
    QStringList roots;
    const QStringList skills = corpusSkills(roots);
    if (skills.isEmpty()) {
        state.SkipWithError("TANDREL_SKILL_CORPUS names no folder holding a SKILL.md");
        return;
    }
    QFile verdicts(qEnvironmentVariable("TANDREL_SKILL_CORPUS_VERDICTS"));
    qint64 files = 0;
    qint64 findings = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const bool writeVerdicts = !verdicts.fileName().isEmpty() && !verdicts.isOpen()
            && verdicts.open(QIODevice::WriteOnly | QIODevice::Truncate);
        files = 0;
        findings = 0;
        for (const QString &skill : skills) {
            const SkillSecurityReport report = SkillSecurityScanner::scan(skill);
            files += report.scannedFileCount;
            findings += report.findings.size();
            if (writeVerdicts)
                verdicts.write(verdictLine(skill, report));
        }
        if (writeVerdicts)
            verdicts.close();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    state.counters["skills"] = double(skills.size());
    state.counters["files"] = double(files);
    state.counters["findings"] = double(findings);
}

} // namespace

BENCHMARK(BM_CorpusScan)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
