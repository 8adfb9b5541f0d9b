// What a screen reader's flat review asks of a text for one line (the line,
// its words, each character's place, the caret, the length) through the
// code editor's and the plain text editor's text interfaces, on a 1 KiB and
// a 1 MiB text of short lines, in the same run. An answer's cost must not
// grow with the whole text: the 1 MiB questions should stay within twice the
// 1 KiB ones (they took 16 s and left Orca silent when each read the text).
// A change before each round is measured apart: the text is read again once,
// within 50 ms for 1 MiB. And one line of 3,000 and of 300,000 characters:
// the questions about a thousand characters in the middle should stay within
// twice as long on the long line (each took a walk from the line's start,
// and a flat review of the long line stalled the application for 40 s).
// The whole line's extents, which Orca asks for every flat-review key, the
// same: within twice the short line's (the bridge asked each character's
// place, 0.79 s for 300,000, past Orca's wait). And each word's extents,
// which Orca asks word by word in a long line's flat review: within twice
// the short line's.
#include "UI/Access/BoundedText.h"
#include "UI/Access/LineEditAccessible.h"
#include "UI/Editors/CodeEditorView.h"

#include <Qsci/qsciscintilla.h>

#include <QAccessible>
#include <QApplication>
#include <QPlainTextEdit>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

namespace {

QString shortLines(qsizetype bytes)
{
    QString text;
    text.reserve(bytes);
    while (text.size() < bytes)
        text += QStringLiteral("abcdefghi\n");
    return text;
}

// One flat-review line in the middle of the text, as Orca asks it.
void askLine(QAccessibleTextInterface *read)
{
    const int count = read->characterCount();
    const int middle = count / 2;
    int start = 0;
    int end = 0;
    const QString line = read->textAtOffset(middle, QAccessible::LineBoundary, &start, &end);
    benchmark::DoNotOptimize(line);
    for (int at = start; at < end; ++at) {
        benchmark::DoNotOptimize(read->characterRect(at));
        int wordStart = 0;
        int wordEnd = 0;
        benchmark::DoNotOptimize(read->textAtOffset(at, QAccessible::WordBoundary, &wordStart, &wordEnd));
        benchmark::DoNotOptimize(read->attributes(at, &wordStart, &wordEnd));
    }
    benchmark::DoNotOptimize(read->cursorPosition());
    benchmark::DoNotOptimize(read->text(start, end));
}

// One line of `characters` letters, marks, emoji and words.
QString oneLongLine(int characters)
{
    const QString pieces[] = { QStringLiteral("word "), QString::fromUtf8("e\xCC\x81"),
        QString::fromUtf8("\xF0\x9F\x9A\x80"), QString::fromUtf8("\xE6\xBC\xA2\xE5\xAD\x97"), QStringLiteral(". ") };
    QString text;
    for (int i = 0; text.size() < characters; ++i)
        text += pieces[i % std::size(pieces)];
    return text;
}

// A thousand characters in the middle of a line, as flat review asks them.
void askMiddle(QAccessibleTextInterface *read)
{
    const int middle = read->characterCount() / 2;
    int start = 0;
    int end = 0;
    for (int at = middle - 500; at < middle + 500; ++at) {
        benchmark::DoNotOptimize(read->characterRect(at));
        benchmark::DoNotOptimize(read->textAtOffset(at, QAccessible::CharBoundary, &start, &end));
        benchmark::DoNotOptimize(read->textAtOffset(at, QAccessible::WordBoundary, &start, &end));
        benchmark::DoNotOptimize(read->attributes(at, &start, &end));
    }
}

using Ask = void (*)(QAccessibleTextInterface *);

double secondsOf(QAccessibleTextInterface *read, int rounds, Ask ask = askLine)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i)
        ask(read);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

struct Editors
{
    std::unique_ptr<QWidget> small;
    std::unique_ptr<QWidget> large;
    QAccessibleTextInterface *smallRead = nullptr;
    QAccessibleTextInterface *largeRead = nullptr;
};

template <typename Make>
Editors editorsOf(Make make)
{
    Editors made;
    made.small = make(shortLines(1024), &made.smallRead);
    made.large = make(shortLines(1024 * 1024), &made.largeRead);
    return made;
}

QAccessibleTextInterface *readerOf(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    return iface ? iface->textInterface() : nullptr;
}

std::unique_ptr<QWidget> codeEditor(const QString &text, QAccessibleTextInterface **read)
{
    auto view = std::make_unique<CodeEditorView>();
    view->resize(600, 400);
    view->setText(text);
    view->show();
    *read = readerOf(view->scintilla());
    return view;
}

std::unique_ptr<QWidget> plainEditor(const QString &text, QAccessibleTextInterface **read)
{
    auto editor = std::make_unique<QPlainTextEdit>();
    editor->resize(600, 400);
    editor->setPlainText(text);
    editor->show();
    *read = readerOf(editor.get());
    return editor;
}

void report(benchmark::State &state, double small, double large)
{
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["kib_ms"] = small * 1000 / rounds;
    state.counters["mib_ms"] = large * 1000 / rounds;
    state.counters["mib_over_kib"] = large / small;
    state.counters["target_ratio"] = 2.0;
}

struct Seconds
{
    double small = 0;
    double large = 0;
};

// Rounds of `ask` on the small and the large text, after one of each (the
// text read once, as after any change); the large one's time is the round's.
Seconds roundsOf(benchmark::State &state, const Editors &editors, Ask ask, int each)
{
    Seconds seconds;
    if (!editors.smallRead || !editors.largeRead) {
        state.SkipWithError("no text interface");
        return seconds;
    }
    ask(editors.smallRead);
    ask(editors.largeRead);
    for (auto _ : state) {
        seconds.small += secondsOf(editors.smallRead, each, ask);
        const double round = secondsOf(editors.largeRead, each, ask);
        seconds.large += round;
        state.SetIterationTime(round);
    }
    return seconds;
}

void BM_FlatReviewLine(benchmark::State &state, bool code)
{
    LineEditAccessible::install();
    const Editors editors = code ? editorsOf(codeEditor) : editorsOf(plainEditor);
    const Seconds seconds = roundsOf(state, editors, askLine, 5);
    report(state, seconds.small, seconds.large);
}

// A character typed before each round: the first question reads the text
// again, the others do not.
void BM_FlatReviewLineAfterATypedCharacter(benchmark::State &state)
{
    LineEditAccessible::install();
    Editors editors = editorsOf(codeEditor);
    auto *smallEditor = static_cast<CodeEditorView *>(editors.small.get())->scintilla();
    auto *largeEditor = static_cast<CodeEditorView *>(editors.large.get())->scintilla();
    double small = 0;
    double large = 0;
    for (auto _ : state) {
        smallEditor->insertAt(QStringLiteral("x"), 0, 0);
        small += secondsOf(editors.smallRead, 5);
        largeEditor->insertAt(QStringLiteral("x"), 0, 0);
        const double round = secondsOf(editors.largeRead, 5);
        large += round;
        state.SetIterationTime(round);
    }
    report(state, small, large);
    // Reading 1 MiB again once per change grows with the text: its goal is
    // a time, not a ratio.
    state.counters.erase("target_ratio");
    state.counters["target_mib_ms"] = 50.0;
}

using MakeEditor = std::unique_ptr<QWidget> (*)(const QString &, QAccessibleTextInterface **);

// Rounds of `ask` on one line of 3,000 characters against one of 300,000.
void longLineRounds(benchmark::State &state, Ask ask, int each, MakeEditor make = codeEditor)
{
    LineEditAccessible::install();
    Editors editors;
    editors.small = make(oneLongLine(3000), &editors.smallRead);
    editors.large = make(oneLongLine(300000), &editors.largeRead);
    const Seconds seconds = roundsOf(state, editors, ask, each);
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["short_line_ms"] = seconds.small * 1000 / rounds;
    state.counters["long_line_ms"] = seconds.large * 1000 / rounds;
    state.counters["long_over_short"] = seconds.large / seconds.small;
    state.counters["target_ratio"] = 2.0;
}

// The middle of the line, a thousand characters.
void BM_FlatReviewLongLine(benchmark::State &state)
{
    longLineRounds(state, askMiddle, 1);
}

// The whole line's extents, as the bridge answers Orca's range question.
void askWholeLine(QAccessibleTextInterface *read)
{
    auto *bounded = dynamic_cast<BoundedTextInterface *>(read);
    if (bounded)
        benchmark::DoNotOptimize(bounded->rangeExtents(0, -1));
}

void BM_FlatReviewLongLineExtents(benchmark::State &state)
{
    longLineRounds(state, askWholeLine, 20);
}

// Two hundred words in the middle of the line, each asked as Orca's flat
// review asks them: the word at an offset, then its extents (Orca asked
// this for each of a 300,000-character line's words).
void askWords(QAccessibleTextInterface *read)
{
    auto *bounded = dynamic_cast<BoundedTextInterface *>(read);
    if (!bounded)
        return;
    int at = read->characterCount() / 2;
    for (int word = 0; word < 200; ++word) {
        int start = 0;
        int end = 0;
        benchmark::DoNotOptimize(read->textAtOffset(at, QAccessible::WordBoundary, &start, &end));
        benchmark::DoNotOptimize(bounded->rangeExtents(start, end - 1));
        benchmark::DoNotOptimize(read->characterRect(start));
        at = std::max(end, at + 1);
    }
}

void BM_FlatReviewLongLineWords(benchmark::State &state, MakeEditor make)
{
    longLineRounds(state, askWords, 1, make);
}

} // namespace

BENCHMARK(BM_FlatReviewLongLineExtents)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatReviewLongLine)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlatReviewLongLineWords, code_editor, codeEditor)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlatReviewLongLineWords, plain_text_editor, plainEditor)
    ->Iterations(10)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlatReviewLine, code_editor, true)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FlatReviewLine, plain_text_editor, false)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FlatReviewLineAfterATypedCharacter)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
