#pragma once

#include <QString>

#include <optional>

namespace DocumentText {

// The first `count` user-perceived characters (grapheme clusters) of text.
QString leadingCharacters(const QString &text, qsizetype count);
qsizetype characterCount(const QString &text);

} // namespace DocumentText
