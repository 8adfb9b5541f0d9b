#include "UI/Editors/SOPEditorText.h"

#include "Core/ShownFile.h"
#include "Documents/SOPDocBuilder.h"

#include <QImage>

#include <cmath>
#include <limits>

namespace SOPEditorText {

std::optional<QString> nonEmpty(const QString &text)
{
    // QString::trimmed takes every Unicode white space, line breaks included.
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

std::optional<QString> nonEmpty(const std::optional<QString> &text)
{
    return text ? nonEmpty(*text) : std::nullopt;
}

QString formatSOPTimecode(double seconds)
{
    // NaN counts as the start; infinities and values past the 64-bit range
    // are clamped to its ends before the conversion, which would otherwise
    // be undefined.
    double rounded = std::isnan(seconds) ? 0.0 : std::round(seconds);
    constexpr double largest = 9223372036854774784.0; // the largest double below 2^63
    if (rounded > largest)
        rounded = largest;
    const qint64 total = rounded < 0 ? 0 : static_cast<qint64>(rounded);
    return QStringLiteral("%1:%2").arg(total / 60).arg(total % 60, 2, 10, QLatin1Char('0'));
}

QString typeName(SOPStepType type)
{
    const QString raw = rawValue(type);
    return raw.left(1).toUpper() + raw.mid(1);
}

QString typeSymbol(SOPStepType type)
{
    switch (type) {
    case SOPStepType::action:
        break;
    case SOPStepType::tip:
        return QStringLiteral("lightbulb");
    case SOPStepType::warning:
        return QStringLiteral("exclamationmark.triangle");
    }
    return QStringLiteral("checklist");
}

QString sourceLabel(SOPStepSourceKind kind)
{
    switch (kind) {
    case SOPStepSourceKind::desktopClick:
        return QStringLiteral("Desktop click");
    case SOPStepSourceKind::webPin:
        return QStringLiteral("Browser capture");
    case SOPStepSourceKind::textEntry:
        return QStringLiteral("Text entry");
    case SOPStepSourceKind::manual:
        break;
    }
    return QStringLiteral("Manual");
}

QImage screenshotImage(const SOPStep &step, const Session &session)
{
    const std::optional<QString> file = SOPDocBuilder::resolvedScreenshotURL(step, session);
    return file ? ShownFile::image(*file) : QImage();
}

QPixmap screenshot(const SOPStep &step, const Session &session, int maxHeight)
{
    const QImage image = screenshotImage(step, session);
    if (image.isNull())
        return {};
    const QImage fitted
        = image.height() > maxHeight ? image.scaledToHeight(maxHeight, Qt::SmoothTransformation) : image;
    return QPixmap::fromImage(fitted);
}

} // namespace SOPEditorText
