#pragma once

#include "Browser/BrowserBounds.h"
#include "Browser/BrowserNetworkFailure.h"
#include "Browser/BrowserPin.h"
#include "Platform/BrowserMode.h"

#include <QMap>
#include <QString>

// The texts of the browser evidence panel's rows and mode chip.
namespace BrowserEvidenceText {

// "Browser Click 3 — button"; "Marked Section" for marked or unknown sources,
// "element" when the pin has no tag name.
QString pinTitle(const BrowserPin &pin);
// "Viewport: 300×40 at (12, 480)": whole numbers, fractions dropped toward zero.
QString viewportLine(const BrowserBounds &bounds);
// "Styles: " and the first four styles by name; empty when there are none.
QString stylesLine(const QMap<QString, QString> &computedStyles);
// "GET 404", or "GET —" without a status.
QString networkBadge(const BrowserNetworkFailure &failure);
QString networkURL(const BrowserNetworkFailure &failure);

enum class LevelTone { red, orange, blue, secondary };
// By the level, lower-cased and compared whole.
LevelTone consoleLevelTone(const QString &level);

QString modeLabel(BrowserMode mode);
QString modeSymbol(BrowserMode mode);
QString modeTooltip(BrowserMode mode);

} // namespace BrowserEvidenceText
