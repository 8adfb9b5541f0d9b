#pragma once

#include <QList>
#include <QString>

// Still frames of a finished walkthrough movie: "screenshots/frame-NNN.jpg"
// beside the movie, a handful spread over its length. Runs on the caller's
// thread (the recorder's worker); problems only reach the log.
namespace WalkthroughFrameExtractor {

constexpr int maximumStills = 8;
constexpr int maximumSidePixels = 1440;
constexpr int jpegQuality = 82;

// The moments, in seconds from the start, for a movie of the given length.
QList<double> screenshotTimes(double durationSeconds);

// Replaces the stills of an earlier recording with those of this movie.
// A movie that does not exist leaves the folder alone.
void extractScreenshots(const QString &moviePath);

} // namespace WalkthroughFrameExtractor
