#include "UI/Access/RangeQuestions.h"

#include <QAccessible>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>

#include <deque>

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
    // A question the bridge never put to a text interface of ours (another
    // element's, or one gone) is dropped after this.
    QDeadlineTimer stale;
};

QMutex askedLock;
std::deque<Asked> &asked()
{
    static std::deque<Asked> pending;
    return pending;
}

constexpr int keptAtMost = 64;
constexpr int staleAfterMs = 5000;

void seen(const QDBusMessage &message)
{
    if (message.type() != QDBusMessage::MethodCallMessage || message.member() != QLatin1String("GetRangeExtents")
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
    QMutexLocker locked(&askedLock);
    std::deque<Asked> &pending = asked();
    while (!pending.empty() && (pending.size() >= size_t(keptAtMost) || pending.front().stale.hasExpired()))
        pending.pop_front();
    pending.push_back({ id, start, end, QDeadlineTimer(staleAfterMs) });

}

} // namespace

namespace RangeQuestions {

void watch()
{
    static const bool watching = [] {
        qDBusAddSpyHook(&seen);
        return true;
    }();
    Q_UNUSED(watching);
}

std::optional<int> rangeFrom(QAccessibleInterface *reader, int start)
{
    QMutexLocker locked(&askedLock);
    std::deque<Asked> &pending = asked();
    if (pending.empty() || !reader)
        return std::nullopt;
    // Asked of the element on the bus, which may be another interface (one
    // that corrects another's states) over the same widget.
    const QObject *widget = reader->object();
    for (auto it = pending.begin(); it != pending.end(); ++it) {
        QAccessibleInterface *asked = QAccessible::accessibleInterface(it->id);
        if (!asked || !widget || asked->object() != widget)
            continue;
        // The oldest question about this element is the one being answered;
        // if it is not this range's, it was answered some other way.
        const Asked question = *it;

        pending.erase(it);
        if (question.start != start || question.stale.hasExpired())
            return std::nullopt;
        return question.end;
    }
    return std::nullopt;
}

} // namespace RangeQuestions
