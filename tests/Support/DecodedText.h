#pragma once

#include <QString>

namespace tandrel::test {

// `text` with every data: URL in it decoded by Qt's own decoders (and the
// usual character references of attributes), the decoded bodies appended and
// read again, so that a secret hidden in any encoding of any depth is found
// by a plain search.
QString everythingDecoded(const QString &text, int depth = 0);

// The text of every file under `folder`, with each JSON string decoded and
// read through everythingDecoded.
QString libraryText(const QString &folder);

} // namespace tandrel::test
