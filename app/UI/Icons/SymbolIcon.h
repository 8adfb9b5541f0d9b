#pragma once

#include <QIcon>
#include <QString>

// The system symbol names the screens use, mapped to freedesktop icon names;
// where the theme has none, the drawing bundled as :/icons/<symbol>.svg, else
// a drawn badge.
namespace SymbolIcon {

// The freedesktop icon name for a symbol name ("record.circle" → "media-record").
QString freedesktopName(const QString &symbolName);
QIcon icon(const QString &symbolName);

} // namespace SymbolIcon
