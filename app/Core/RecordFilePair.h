#pragma once

#include <QByteArray>
#include <QString>

namespace RecordFile {

// Two files that describe each other, written both or neither: each is
// written whole to a temporary file first (as writeAtomically does), then both
// are renamed into place; when the second cannot take its place the first is
// put back as it was (or removed, if it is new). Raises FileError naming the
// file that failed.
void writePairAtomically(
    const QString &firstPath, const QByteArray &first, const QString &secondPath, const QByteArray &second);

} // namespace RecordFile
