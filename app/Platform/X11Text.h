#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The text of a window property (a title, WM_NAME) by the type the property
// really has: clients write titles as UTF8_STRING, STRING or COMPOUND_TEXT
// whatever the name of the property suggests.
namespace X11Text {

enum class Type {
    utf8String,
    // ICCCM's Latin-1; bytes that are valid UTF-8 read as UTF-8.
    string,
    // ISO 2022 switching between character sets (GTK writes WM_NAME so).
    compoundText,
    // Anything else is no text.
    other,
};

// The text up to its first NUL; none for a type that is no text and when
// nothing is left. Bytes that do not decode become U+FFFD.
std::optional<QString> decode(const QByteArray &bytes, Type type);

} // namespace X11Text
