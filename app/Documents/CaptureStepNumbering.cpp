#include "Documents/CaptureStepNumbering.h"

#include "Documents/EventMeta.h"

#include <QSet>

#include <algorithm>

namespace CaptureStepNumbering {
namespace {

struct ClickAnnotation
{
    double ts = 0;
    std::optional<double> x;
    std::optional<double> y;
    qint64 number = 0;
    bool used = false;
};

// Positions of the given events in time order, equal times in log order.
QList<qsizetype> inTimeOrder(const QList<Event> &events, const QList<qsizetype> &positions)
{
    QList<qsizetype> ordered = positions;
    std::stable_sort(ordered.begin(), ordered.end(),
        [&](qsizetype a, qsizetype b) { return events[a].ts < events[b].ts; });
    return ordered;
}

bool samePoint(const ClickAnnotation &annotation, const Event &click)
{
    if (!annotation.x || !annotation.y || !click.x || !click.y)
        return true;
    return *annotation.x == *click.x && *annotation.y == *click.y;
}

} // namespace

QHash<qsizetype, qint64> stepNumbers(const QList<Event> &events)
{
    QHash<qsizetype, qint64> numbers;
    QSet<qint64> taken;
    QList<qsizetype> clicks;
    QList<qsizetype> unnumbered;
    QMultiHash<double, qsizetype> annotationsByTime;
    QList<ClickAnnotation> annotations;

    for (qsizetype i = 0; i < events.size(); ++i) {
        const Event &event = events[i];
        if (event.kind == Event::Kind::webPin) {
            const auto number = EventMeta::integer(event, QStringLiteral("pinIndex"));
            if (number && !taken.contains(*number)) {
                numbers.insert(i, *number);
                taken.insert(*number);
            } else {
                unnumbered.append(i);
            }
        } else if (event.kind == Event::Kind::click) {
            clicks.append(i);
        } else if (event.kind == Event::Kind::annotation) {
            if (const auto number = EventMeta::integer(event, QStringLiteral("clickIndex"))) {
                annotationsByTime.insert(event.ts, annotations.size());
                annotations.append({ event.ts, event.x, event.y, *number, false });
            }
        }
    }

    // The annotation of a click screenshot carries the click's own time and point.
    for (const qsizetype position : inTimeOrder(events, clicks)) {
        const Event &click = events[position];
        std::optional<qsizetype> match;
        const QList<qsizetype> sameTime = annotationsByTime.values(click.ts);
        // values() lists the latest insertion first; prefer the earliest in the log.
        for (auto it = sameTime.crbegin(); it != sameTime.crend(); ++it) {
            const ClickAnnotation &annotation = annotations[*it];
            if (annotation.used || taken.contains(annotation.number) || !samePoint(annotation, click))
                continue;
            match = *it;
            break;
        }
        if (match) {
            annotations[*match].used = true;
            numbers.insert(position, annotations[*match].number);
            taken.insert(annotations[*match].number);
        } else {
            unnumbered.append(position);
        }
    }

    qint64 next = 1;
    for (const qsizetype position : inTimeOrder(events, unnumbered)) {
        while (taken.contains(next))
            ++next;
        numbers.insert(position, next);
        taken.insert(next);
    }
    return numbers;
}

} // namespace CaptureStepNumbering
