#pragma once

#include <QString>

#include <optional>

namespace DocumentText {

// The file as UTF-8 text; absent when it is missing, unreadable or not valid UTF-8.
std::optional<QString> readUtf8(const QString &path);

// The first `count` user-perceived characters (grapheme clusters) of text.
QString leadingCharacters(const QString &text, qsizetype count);
qsizetype characterCount(const QString &text);

} // namespace DocumentText
