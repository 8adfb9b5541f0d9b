#include "Documents/FeedbackDocBuilder.h"

#include "Browser/BrowserEventStore.h"
#include "Browser/BrowserScreenshotPath.h"
#include "Browser/ElementScreenshotCropper.h"
#include "Core/RecordFile.h"
#include "Documents/CaptureStepNumbering.h"
#include "Documents/EventMeta.h"
#include "Documents/NarrationSegmenter.h"
#include "Documents/SOPDocBuilder.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <cmath>

namespace FeedbackDocBuilder {
namespace {

constexpr double pairingWindowSeconds = 2.0;

// File names compared with digit runs as numbers, so viewport-2 sorts before viewport-10.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype endA = i;
            qsizetype endB = j;
            while (endA < a.size() && a[endA].isDigit())
                ++endA;
            while (endB < b.size() && b[endB].isDigit())
                ++endB;
            QStringView runA = QStringView(a).mid(i, endA - i);
            QStringView runB = QStringView(b).mid(j, endB - j);
            while (runA.size() > 1 && runA.front() == QLatin1Char('0'))
                runA = runA.mid(1);
            while (runB.size() > 1 && runB.front() == QLatin1Char('0'))
                runB = runB.mid(1);
            if (runA.size() != runB.size())
                return runA.size() < runB.size();
            if (const int order = runA.compare(runB); order != 0)
                return order < 0;
            i = endA;
            j = endB;
            continue;
        }
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    return a.size() - i < b.size() - j;
}

std::optional<QSize> pixelSize(const QString &path)
{
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    if (!reader.canRead())
        return std::nullopt;
    QSize size = reader.size();
    if (!size.isValid())
        size = reader.read().size();
    if (size.width() <= 0 || size.height() <= 0)
        return std::nullopt;
    return size;
}

QString focusPathFor(const QString &screenshotPath)
{
    const qsizetype slash = screenshotPath.lastIndexOf(QLatin1Char('/'));
    const QString directory = slash < 0 ? QString() : screenshotPath.left(slash);
    const QString fileName = slash < 0 ? screenshotPath : screenshotPath.mid(slash + 1);
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString base = dot <= 0 ? fileName : fileName.left(dot);
    return (directory.isEmpty() ? QString() : directory + QLatin1Char('/')) + base
        + QStringLiteral("-focus.png");
}

template <typename T> QList<T> toList(const std::vector<T> &vector)
{
    return QList<T>(vector.begin(), vector.end());
}

} // namespace

BrowserEvidence readBrowserEvidence(const Session &session)
{
    const BrowserEventStore store(session.folder);
    BrowserEvidence evidence;
    evidence.pins = toList(store.listPins());
    // Pins stored before paths were checked at admission get the same rule here.
    for (BrowserPin &pin : evidence.pins)
        if (pin.screenshotPath)
            pin.screenshotPath = BrowserScreenshotPath::admitted(session.folder, *pin.screenshotPath);
    evidence.console = toList(store.listConsoleEvents());
    evidence.networkFailures = toList(store.listNetworkFailures());
    return evidence;
}

std::optional<FeedbackContext> readContext(const Session &session)
{
    const auto bytes = RecordFile::read(session.filePath(QStringLiteral("context.json")));
    if (!bytes)
        return std::nullopt;
    return FeedbackContext::fromJsonBytes(*bytes);
}

QList<NarrationSegment> readSegments(const Session &session)
{
    return NarrationSegmenter::read(session).value_or(QList<NarrationSegment>());
}

QHash<qint64, NarrationSegment> segmentMap(const QList<NarrationSegment> &segments)
{
    QHash<qint64, NarrationSegment> map;
    for (const NarrationSegment &segment : segments)
        if (!map.contains(segment.index))
            map.insert(segment.index, segment);
    return map;
}

QString readTranscript(const Session &session)
{
    return RecordFile::readUtf8(session.filePath(QStringLiteral("narration/narration.txt")))
        .value_or(QString());
}

QList<ReviewStep> reviewSteps(const QList<Event> &events)
{
    const QHash<qsizetype, qint64> numbers = CaptureStepNumbering::stepNumbers(events);
    QList<qsizetype> positions = numbers.keys();
    // The narration segmenter orders steps the same way, so step n here is segment n.
    std::sort(positions.begin(), positions.end(), [&](qsizetype a, qsizetype b) {
        const qint64 na = numbers.value(a);
        const qint64 nb = numbers.value(b);
        return na != nb ? na < nb : a < b;
    });
    QList<ReviewStep> steps;
    steps.reserve(positions.size());
    for (const qsizetype position : positions)
        steps.append({ position, steps.size() + 1, numbers.value(position), events[position] });
    return steps;
}

QList<FeedbackViewportScreenshot> readViewportScreenshots(const Session &session)
{
    const QString root = QFileInfo(session.folder).canonicalFilePath();
    const QString folder
        = QFileInfo(session.filePath(QStringLiteral("browser/viewport"))).canonicalFilePath();
    if (root.isEmpty() || folder.isEmpty() || !folder.startsWith(root + QLatin1Char('/')))
        return {};
    QFileInfoList entries
        = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System, QDir::NoSort);
    std::stable_sort(entries.begin(), entries.end(),
        [](const QFileInfo &a, const QFileInfo &b) { return naturalLess(a.fileName(), b.fileName()); });
    QList<FeedbackViewportScreenshot> captures;
    for (const QFileInfo &entry : entries) {
        if (entry.suffix().toLower() != QLatin1String("png") || entry.isSymLink() || !entry.isFile())
            continue;
        const auto size = pixelSize(entry.absoluteFilePath());
        if (!size)
            continue;
        captures.append(
            { QStringLiteral("browser/viewport/") + entry.fileName(), size->width(), size->height() });
    }
    return captures;
}

QHash<QString, QString> generateFocusImages(const Session &session, const QList<BrowserPin> &pins)
{
    QHash<QString, QString> focusImages;
    for (const BrowserPin &pin : pins) {
        if (!pin.screenshotPath || pin.screenshotPath->isEmpty() || !pin.bounds)
            continue;
        if (focusImages.contains(*pin.screenshotPath))
            continue;
        // The path comes from the browser: only an image inside the session
        // folder is read, and only beside it is a crop written.
        const auto inside = SOPDocBuilder::validScreenshotPath(session, pin.screenshotPath);
        if (!inside)
            continue;
        const double ratio
            = pin.viewport && pin.viewport->devicePixelRatio ? *pin.viewport->devicePixelRatio : 1.0;
        if (!ElementScreenshotCropper::cropToFocus(session.filePath(*inside), *pin.bounds, ratio))
            continue;
        focusImages.insert(*pin.screenshotPath, focusPathFor(*inside));
    }
    return focusImages;
}

QList<BrowserPin> pairableClickPins(
    const QList<BrowserPin> &pins, const BrowserArtifactExclusions &exclusions)
{
    QList<BrowserPin> result;
    for (const BrowserPin &pin : pins)
        if (pin.source == BrowserEvidenceSource::click && !exclusions.excludesPin(pin))
            result.append(pin);
    return result;
}

QHash<qint64, BrowserPin> pairBrowserPins(const QList<BrowserPin> &pins, const QList<ReviewStep> &steps)
{
    QList<BrowserPin> remaining = pins;
    std::stable_sort(remaining.begin(), remaining.end(),
        [](const BrowserPin &a, const BrowserPin &b) { return a.timestamp < b.timestamp; });
    QHash<qint64, BrowserPin> paired;
    for (const ReviewStep &step : steps) {
        if (step.event.kind != Event::Kind::click)
            continue;
        qsizetype best = -1;
        double bestDistance = 0;
        for (qsizetype i = 0; i < remaining.size(); ++i) {
            const double distance = std::fabs(remaining[i].timestamp - step.event.ts);
            if (!(distance <= pairingWindowSeconds))
                continue;
            if (best < 0 || distance < bestDistance) {
                best = i;
                bestDistance = distance;
            }
        }
        if (best < 0)
            continue;
        paired.insert(step.number, remaining.takeAt(best));
    }
    return paired;
}

QHash<qint64, QString> screenshotMap(const QList<Event> &events)
{
    QHash<qint64, QString> map;
    for (const Event &event : events) {
        if (event.kind == Event::Kind::annotation) {
            auto number = EventMeta::integer(event, QStringLiteral("clickIndex"));
            if (!number)
                number = EventMeta::integer(event, QStringLiteral("pinIndex"));
            auto path = EventMeta::text(event, QStringLiteral("clickScreenshot"));
            if (!path)
                path = EventMeta::text(event, QStringLiteral("pinScreenshot"));
            if (number && path)
                map.insert(*number, *path);
        } else if (event.kind == Event::Kind::webPin) {
            const auto number = EventMeta::integer(event, QStringLiteral("pinIndex"));
            const auto path = EventMeta::text(event, QStringLiteral("pinScreenshot"));
            if (number && path)
                map.insert(*number, *path);
        }
    }
    return map;
}

double relativeTime(double time, const QList<Event> &events)
{
    if (events.isEmpty())
        return 0;
    double start = events.first().ts;
    for (const Event &event : events) {
        if (event.kind == Event::Kind::start) {
            start = event.ts;
            break;
        }
    }
    const double offset = time - start;
    return std::isnan(offset) || offset < 0 ? 0 : offset;
}

} // namespace FeedbackDocBuilder
