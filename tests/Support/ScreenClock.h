#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <optional>
#include <vector>

class QPainter;

// The wall clock as a bar code on screen, read back from a movie's frames: a
// row of black and white cells at the screen's top-left corner holding the
// time in milliseconds (its low 24 bits, which wrap every 4.6 hours) and a
// check byte, so that a frame of anything else reads as no clock at all.
namespace tandrel::test::ScreenClock {

constexpr int cells = 32;
constexpr int cellWidth = 32;
constexpr int cellHeight = 48;
constexpr int width = cells * cellWidth;

void paint(QPainter &painter, qint64 wallMs);

// The clock in a grey picture of the screen scaled by `scale` (the movie's luma plane).
std::optional<qint64> read(
    const uint8_t *grey, int stride, int pictureWidth, int pictureHeight, double scale);

// shownMs - wallMs, with the wrap of the shown clock undone.
qint64 difference(qint64 shownMs, qint64 wallMs);

struct Frame
{
    double seconds = 0; // the frame's time in the movie
    std::optional<qint64> clockMs;
};
// Every frame of a movie's video track in order, with the clock it shows;
// empty when the movie cannot be read.
std::vector<Frame> readMovie(const QString &path, int screenWidth);
// The frame that shows at `seconds` into the movie: the last one that starts by then.
std::optional<Frame> frameAt(const std::vector<Frame> &frames, double seconds);

} // namespace tandrel::test::ScreenClock
