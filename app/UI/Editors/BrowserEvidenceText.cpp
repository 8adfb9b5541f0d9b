#include "UI/Editors/BrowserEvidenceText.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace BrowserEvidenceText {

namespace {

// Non-finite or out-of-range values cannot be shown as whole numbers; they
// read as 0 rather than as an undefined conversion.
QString wholeNumber(double value)
{
    const double truncated = std::trunc(value);
    if (!std::isfinite(truncated) || truncated < static_cast<double>(std::numeric_limits<qint64>::min())
        || truncated >= static_cast<double>(std::numeric_limits<qint64>::max()))
        return QStringLiteral("0");
    return QString::number(static_cast<qint64>(truncated));
}

} // namespace

QString pinTitle(const BrowserPin &pin)
{
    const QString source = pin.source == BrowserEvidenceSource::click ? QStringLiteral("Browser Click")
                                                                      : QStringLiteral("Marked Section");
    return source + QLatin1Char(' ') + QString::number(pin.index) + QStringLiteral(" — ")
        + pin.tagName.value_or(QStringLiteral("element"));
}

QString viewportLine(const BrowserBounds &bounds)
{
    return QStringLiteral("Viewport: ") + wholeNumber(bounds.width) + QStringLiteral("×")
        + wholeNumber(bounds.height) + QStringLiteral(" at (") + wholeNumber(bounds.x) + QStringLiteral(", ")
        + wholeNumber(bounds.y) + QLatin1Char(')');
}

QString stylesLine(const QMap<QString, QString> &computedStyles)
{
    if (computedStyles.isEmpty())
        return {};
    // QMap keeps its keys in code-unit order, which for property names is character-code order.
    QStringList pairs;
    for (auto it = computedStyles.cbegin(); it != computedStyles.cend() && pairs.size() < 4; ++it)
        pairs.append(it.key() + QStringLiteral(": ") + it.value());
    return QStringLiteral("Styles: ") + pairs.join(QStringLiteral("; "));
}

QString networkBadge(const BrowserNetworkFailure &failure)
{
    return failure.method + QLatin1Char(' ')
        + (failure.status ? QString::number(*failure.status) : QStringLiteral("—"));
}

QString networkURL(const BrowserNetworkFailure &failure)
{
    return failure.url.value_or(QStringLiteral("(unknown URL)"));
}

LevelTone consoleLevelTone(const QString &level)
{
    const QString lower = level.toLower();
    if (lower == QStringLiteral("error"))
        return LevelTone::red;
    if (lower == QStringLiteral("warn") || lower == QStringLiteral("warning"))
        return LevelTone::orange;
    if (lower == QStringLiteral("info"))
        return LevelTone::blue;
    return LevelTone::secondary;
}

QString modeLabel(BrowserMode mode)
{
    switch (mode) {
    case BrowserMode::debug:
        return QStringLiteral("Debug");
    case BrowserMode::developer:
        return QStringLiteral("Developer");
    case BrowserMode::uxUI:
        return QStringLiteral("Design Review");
    case BrowserMode::cro:
        return QStringLiteral("CRO");
    }
    return QStringLiteral("Developer");
}

QString modeSymbol(BrowserMode mode)
{
    switch (mode) {
    case BrowserMode::debug:
        return QStringLiteral("ant");
    case BrowserMode::developer:
        return QStringLiteral("chevron.left.slash.chevron.right");
    case BrowserMode::uxUI:
        return QStringLiteral("paintpalette");
    case BrowserMode::cro:
        return QStringLiteral("chart.line.uptrend.xyaxis");
    }
    return QStringLiteral("chevron.left.slash.chevron.right");
}

QString modeTooltip(BrowserMode mode)
{
    switch (mode) {
    case BrowserMode::debug:
        return QStringLiteral("Capture issues — console errors, failed requests, and the surrounding DOM.");
    case BrowserMode::developer:
        return QStringLiteral(
            "Capture code-change context — selectors, DOM, computed styles, component hints.");
    case BrowserMode::uxUI:
        return QStringLiteral("Capture design context — screenshots, bounds, viewport, typography, spacing.");
    case BrowserMode::cro:
        return QStringLiteral("Capture conversion context — CTAs, hero sections, above-fold visible copy.");
    }
    return {};
}

} // namespace BrowserEvidenceText
