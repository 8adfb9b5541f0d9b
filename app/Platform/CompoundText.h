#pragma once

#include <QByteArray>
#include <QString>

// X11's COMPOUND_TEXT (ISO 2022: escape sequences put character sets into the
// left and right halves of the byte range), as Xlib writes it for the titles of
// xterm, GTK and Motif windows: ASCII and Latin-1 to begin with; the ISO 8859
// right halves; JIS X 0201, JIS X 0208, JIS X 0212, GB 2312 and KS C 5601 in
// either half; UTF-8 segments. A character of any other set reads as U+FFFD.
namespace CompoundText {

QString decode(const QByteArray &bytes);

} // namespace CompoundText
