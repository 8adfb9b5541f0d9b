#include "UI/Access/RangeQuestions.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>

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

} // namespace RangeQuestions
