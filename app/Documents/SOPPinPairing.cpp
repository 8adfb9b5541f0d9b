#include "Documents/SOPDraftAssembly.h"

#include <algorithm>
#include <cmath>

namespace SOPDocBuilder::detail {
namespace {

constexpr double pairingWindowSeconds = 2.0;

struct ClickCandidate
{
    qsizetype offset = 0;
    const Event *event = nullptr;
    qint64 ordinal = 0;
    bool used = false;
};

bool samePage(const std::optional<QString> &clickURL, const std::optional<QString> &pinURL)
{
    const auto clickPage = sanitizedURL(clickURL);
    const auto pinPage = sanitizedURL(pinURL);
    if (!clickPage || !pinPage)
        return true;
    return *clickPage == *pinPage;
}

} // namespace

QHash<qsizetype, BrowserPin> browserClickPinsByEventIndex(const QList<BrowserPin> &pins,
    const QList<OrderedEvent> &events, const QSet<qint64> &eventBackedPinIndexes)
{
    QList<ClickCandidate> clicks;
    for (const OrderedEvent &ordered : events) {
        if (ordered.element.kind == Event::Kind::click)
            clicks.append({ ordered.offset, &ordered.element, clicks.size() + 1, false });
    }

    QList<const BrowserPin *> candidates;
    for (const BrowserPin &pin : pins) {
        if (pin.source == BrowserEvidenceSource::click && !eventBackedPinIndexes.contains(pin.index))
            candidates.append(&pin);
    }
    std::stable_sort(candidates.begin(), candidates.end(), [](const BrowserPin *a, const BrowserPin *b) {
        if (a->timestamp != b->timestamp)
            return a->timestamp < b->timestamp;
        return a->index < b->index;
    });

    QHash<qsizetype, BrowserPin> result;
    for (const BrowserPin *pin : candidates) {
        ClickCandidate *best = nullptr;
        double bestDistance = 0;
        qint64 bestOrdinalGap = 0;
        for (ClickCandidate &click : clicks) {
            if (click.used)
                continue;
            const double distance = std::fabs(click.event->ts - pin->timestamp);
            const bool near = distance <= pairingWindowSeconds || click.ordinal == pin->index;
            if (!near || !samePage(click.event->url, pin->url))
                continue;
            const qint64 ordinalGap
                = click.ordinal > pin->index ? click.ordinal - pin->index : pin->index - click.ordinal;
            if (!best || distance < bestDistance
                || (distance == bestDistance && ordinalGap < bestOrdinalGap)) {
                best = &click;
                bestDistance = distance;
                bestOrdinalGap = ordinalGap;
            }
        }
        if (!best)
            continue;
        best->used = true;
        result.insert(best->offset, *pin);
    }
    return result;
}

} // namespace SOPDocBuilder::detail
