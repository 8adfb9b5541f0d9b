#pragma once

#include <QString>

#include <optional>

// A fragmented QuickTime movie as a crash leaves it: boxes one after another
// (ftyp, moov, then a moof and its mdat for each fragment), the last perhaps
// cut part way. A write that failed (a full disk) leaves the same: a movie
// that decoders read to a half packet at its end. This finds where the last
// whole fragment ends and cuts the file back there.
namespace WholeMovieFragments {

struct Reading
{
    qint64 end = 0; // just past the last whole fragment, or the header when none is whole
    int fragments = 0; // whole fragments
};

// nullopt when the file cannot be read or its header is not whole.
std::optional<Reading> read(const QString &path);
// The byte offset just past the last whole fragment (or the movie's header,
// when no fragment is whole); nullopt as for read().
std::optional<qint64> end(const QString &path);
// Cuts the file back to end(); true when it then holds only whole boxes.
bool trim(const QString &path);

} // namespace WholeMovieFragments
