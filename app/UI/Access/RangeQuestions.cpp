#include "UI/Access/RangeQuestions.h"

#include "UI/Access/BoundedText.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

#include <algorithm>

// Qt's D-Bus module calls a hook added here on the main thread with each
// incoming method call, before the call is carried out (exported by the
// module, though not in its headers).
void qDBusAddSpyHook(void (*hook)(const QDBusMessage &));

namespace {

struct Asked
{
    QAccessible::Id id = 0;
    int start = 0;
    int end = 0;
};

QMutex askedLock;
// Only the question last seen, and only until the next call comes in: a
// question the bridge answers without asking any character (a start past
// the end) must not be taken for the next reader's.
std::optional<Asked> noted;

void seen(const QDBusMessage &message)
{
    if (message.type() != QDBusMessage::MethodCallMessage)
        return;
    QMutexLocker locked(&askedLock);
    noted.reset();
    if (message.member() != QLatin1String("GetRangeExtents")
        || message.interface() != QLatin1String("org.a11y.atspi.Text"))
        return;
    static const QString prefix = QStringLiteral("/org/a11y/atspi/accessible/");
    const QString path = message.path();
    const QList<QVariant> arguments = message.arguments();
    if (!path.startsWith(prefix) || arguments.size() < 2)
        return;
    bool known = false;
    const QAccessible::Id id = QStringView(path).mid(prefix.size()).toUInt(&known);
    if (!known)
        return;
    const int start = arguments.at(0).toInt();
    const int end = arguments.at(1).toInt();
    // The bridge answers an empty range without asking any character.
    if (end != -1 && end <= start)
        return;
    noted = Asked { id, start, end };
}

// Counts the events the main thread delivers. The bridge asks a range's
// characters one after another while it answers one call, with no event
// delivered between them; a call from another reader is answered in an
// event of its own.
class Deliveries : public QObject
{
public:
    quint64 count = 0;
    // The count when the bridge (a virtual object on the bus) was last
    // handed a call to carry out.
    quint64 bridgeCall = 0;

protected:
    bool eventFilter(QObject *receiver, QEvent *) override
    {
        ++count;
        if (qobject_cast<QDBusVirtualObject *>(receiver))
            bridgeCall = count;
        return false;
    }
};

Deliveries *deliveries = nullptr;

} // namespace

namespace RangeQuestions {

void watch()
{
    static const bool watching = [] {
        qDBusAddSpyHook(&seen);
        return true;
    }();
    Q_UNUSED(watching);
    if (!deliveries && QCoreApplication::instance()) {
        deliveries = new Deliveries;
        deliveries->moveToThread(QCoreApplication::instance()->thread());
        QCoreApplication::instance()->installEventFilter(deliveries);
    }
}

std::optional<quint64> eventsSoFar()
{
    if (!deliveries || !QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return std::nullopt;
    return deliveries->count;
}

std::optional<int> rangeFrom(QAccessibleInterface *reader, int start)
{
    QMutexLocker locked(&askedLock);
    if (!noted || !reader)
        return std::nullopt;
    // Only while the bridge is carrying out a call, with nothing else
    // delivered since it began.
    const std::optional<quint64> events = eventsSoFar();
    if (!events || *events != deliveries->bridgeCall) {
        noted.reset();
        return std::nullopt;
    }
    // Taken by the first character asked, whichever it is: the bridge's loop
    // asks the range's first character before any other.
    const Asked question = *noted;
    noted.reset();
    // Asked of the element on the bus, which may be another interface (one
    // that corrects another's states) over the same widget.
    QAccessibleInterface *asked = QAccessible::accessibleInterface(question.id);
    const QObject *widget = reader->object();
    if (!asked || !widget || asked->object() != widget || question.start != start)
        return std::nullopt;
    return question.end;
}

std::vector<Stretch> unordered(QStringView paragraph)
{
    const int size = int(paragraph.size());
    std::vector<Stretch> found;
    // Resolved as the bidirectional algorithm resolves a paragraph of level
    // 0, only as far as telling level 0 for sure: a number after a
    // left-to-right letter is drawn left to right, a neutral run after one
    // takes the paragraph's direction unless both its sides are
    // right to left, a mark takes its base's.
    bool strongLeft = true;      // the last strong character, the start counting as one
    bool afterOrdered = true;    // the last character neither neutral nor a mark
    bool previousOrdered = true; // the last character, joiners and the like passed over
    for (int at = 0; at < size;) {
        qsizetype after = 0;
        const QChar::Direction direction = QChar::direction(BoundedText::codePointAt(paragraph, at, &after));
        const int next = int(after);
        if (BoundedText::setsDirection(direction))
            return { { 0, size } };
        bool ordered = false;
        switch (direction) {
        case QChar::DirL:
            ordered = strongLeft = afterOrdered = true;
            break;
        case QChar::DirR:
        case QChar::DirAL:
            ordered = strongLeft = afterOrdered = false;
            break;
        case QChar::DirAN:
            ordered = afterOrdered = false;
            break;
        case QChar::DirEN:
            ordered = afterOrdered = strongLeft;
            break;
        case QChar::DirNSM:
            ordered = previousOrdered;
            break;
        case QChar::DirBN:
            // Left out of the resolving; asked by itself.
            ordered = false;
            break;
        default:
            ordered = afterOrdered;
            break;
        }
        if (direction != QChar::DirBN)
            previousOrdered = ordered;
        if (!ordered) {
            if (!found.empty() && found.back().end == at)
                found.back().end = next;
            else
                found.push_back({ at, next });
        }
        at = next;
    }
    return found;
}

QRect unitedByDirection(QStringView paragraph, int start, int end, const std::vector<Stretch> &unorderedStretches,
    const Places &places, qint64 readLimit)
{
    const int size = int(paragraph.size());
    const auto nextOf = [&](int at) {
        return at + (paragraph.at(at).isHighSurrogate() && at + 1 < size ? 2 : 1);
    };
    const auto lastBefore = [&](int from, int stop) {
        int last = stop - 1;
        if (last > from && paragraph.at(last).isLowSurrogate() && paragraph.at(last - 1).isHighSurrogate())
            --last;
        return last;
    };
    start = std::max(0, start);
    end = std::min(end, size);
    auto stretch = std::upper_bound(unorderedStretches.begin(), unorderedStretches.end(), start,
        [](int at, const Stretch &each) { return at < each.end; });
    QRect united;
    for (int at = start; at < end;) {
        if (BoundedText::unitsRead() >= readLimit)
            return united | places.whole();
        if (stretch != unorderedStretches.end() && stretch->start <= at) {
            const int stop = std::min(end, stretch->end);
            while (at < stop && BoundedText::unitsRead() < readLimit) {
                const int next = nextOf(at);
                united |= places.character(at);
                BoundedText::countRead(next - at);
                at = next;
            }
            if (at >= stretch->end)
                ++stretch;
            continue;
        }
        const int stop = stretch != unorderedStretches.end() ? std::min(end, stretch->start) : end;
        const int last = lastBefore(at, stop);
        united |= places.character(at);
        int asked = nextOf(at) - at;
        if (last > at) {
            united |= places.character(last);
            asked += nextOf(last) - last;
            const int inside = nextOf(at);
            if (inside < last) {
                // The characters between lie between the caret's places
                // around them; the last one's own place as well, for a
                // widget that draws an empty character a pixel wide.
                const int lastInside = lastBefore(inside, last);
                united |= places.between(inside, last) | places.character(lastInside);
                asked += nextOf(lastInside) - lastInside;
            }
        }
        BoundedText::countRead(asked);
        at = stop;
    }
    return united;
}

} // namespace RangeQuestions
