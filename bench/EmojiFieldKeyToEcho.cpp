// Key to echo in a one-line field that already holds 2,000 or 8,000 glyphs
// drawn from a colour font (seeded mixes of emoji with and without U+FE0F,
// keycaps, flags, joined sequences): a letter typed at the end, then the
// field drawn, as the person waits for it; a backspace after each round
// keeps the length. The goal is one frame (16.7 ms) per key. Plain letters
// of the same length are measured beside them, the cost without colour.
#include "UI/Access/LineEditAccessible.h"
#include "UI/Access/SteadyCaret.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

// Seeded mix of graphemes that each take one colour glyph.
QString costlyGlyphs(int glyphs, unsigned seed)
{
    const QString pool[] = {
        QString::fromUtf8("\xF0\x9F\x9A\x80"), // rocket, beyond the BMP
        QString::fromUtf8("\xE2\x98\x95"), // hot beverage, emoji by default
        QString::fromUtf8("\xE2\x9A\xA1"), // high voltage
        QString::fromUtf8("#\xE2\x83\xA3"), // keycap without U+FE0F
        QString::fromUtf8("\xF0\x9F\x87\xAC\xF0\x9F\x87\xA7"), // a flag
        QString::fromUtf8("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB"), // joined
        QString::fromUtf8("\xE2\x9D\xA4\xEF\xB8\x8F"), // with U+FE0F
    };
    std::mt19937 random(seed);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pool) - 1);
    QString text;
    for (int i = 0; i < glyphs; ++i)
        text += pool[pick(random)];
    return text;
}

void press(QWidget *target, int key, const QString &text)
{
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &up);
}

double secondsToEcho(QLineEdit *field, int key, const QString &text)
{
    const auto start = std::chrono::steady_clock::now();
    press(field, key, text);
    field->repaint();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_KeyToEcho(benchmark::State &state, bool colour)
{
    LineEditAccessible::install();
    SteadyCaret::installEverywhere();
    const int glyphs = static_cast<int>(state.range(0));
    QLineEdit field;
    field.resize(600, 30);
    field.setText(colour ? costlyGlyphs(glyphs, 7) : QString(glyphs, QLatin1Char('x')));
    field.show();
    field.activateWindow();
    field.setFocus();
    field.end(false);
    QApplication::processEvents();
    double slowest = 0;
    for (auto _ : state) {
        const double echo = secondsToEcho(&field, Qt::Key_A, QStringLiteral("a"));
        slowest = std::max(slowest, echo);
        state.SetIterationTime(echo);
        press(&field, Qt::Key_Backspace, QString());
        QApplication::processEvents();
    }
    state.counters["slowest_ms"] = slowest * 1000;
    state.counters["target_ms"] = 1000.0 / 60;
}

} // namespace

BENCHMARK_CAPTURE(BM_KeyToEcho, colour_glyphs, true)
    ->Arg(2000)
    ->Arg(8000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_KeyToEcho, plain_letters, false)
    ->Arg(2000)
    ->Arg(8000)
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
