#include "UI/Access/ReaderKeysFirst.h"

#include <QAccessible>
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDateTime>
#include <QKeyEvent>
#include <QTimer>

#include <algorithm>

namespace {

ReaderKeysFirst *filter = nullptr;

// The registry waits about three seconds for a reader before it answers for
// it; this outlasts that, so an answer always comes while the registry runs.
constexpr int answerWaitMs = 5000;

const QString busConnectionName = QStringLiteral("tandrel-reader-keys");

// AT-SPI's modifier bits (shift, caps lock, control, alt, meta).
constexpr int shiftBit = 1 << 0;
constexpr int lockBit = 1 << 1;
constexpr int controlBit = 1 << 2;
constexpr int altBit = 1 << 3;
constexpr int metaBit = 1 << 4;
// The X server's caps lock state bit.
constexpr quint32 xLockMask = 1 << 1;

QDBusConnection accessibilityBus()
{
    QDBusConnection bus(busConnectionName);
    if (bus.isConnected())
        return bus;
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty() && QDBusConnection::sessionBus().isConnected()) {
        QDBusMessage ask = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
            QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
        const QDBusMessage reply = QDBusConnection::sessionBus().call(ask, QDBus::Block, 2000);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty())
            address = reply.arguments().constFirst().toString();
    }
    if (address.isEmpty())
        return bus;
    return QDBusConnection::connectToBus(address, busConnectionName);
}

// The key as the registry hands it to readers: (type, keysym, keycode,
// modifiers, time, text, is text). A key with no printable text goes with
// none: the reader names it from its keysym (KP_Up, Insert, Tab).
struct ReaderDeviceEvent
{
    uint type = 0;
    int keysym = 0;
    int keycode = 0;
    int modifiers = 0;
    int time = 0;
    QString text;
    bool isText = false;
};

} // namespace

Q_DECLARE_METATYPE(ReaderDeviceEvent)

namespace {

QDBusArgument &operator<<(QDBusArgument &argument, const ReaderDeviceEvent &event)
{
    argument.beginStructure();
    argument << event.type << event.keysym << event.keycode << event.modifiers << event.time << event.text
             << event.isText;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, ReaderDeviceEvent &event)
{
    argument.beginStructure();
    argument >> event.type >> event.keysym >> event.keycode >> event.modifiers >> event.time >> event.text
        >> event.isText;
    argument.endStructure();
    return argument;
}

QVariant deviceEvent(const QKeyEvent &key)
{
    static const bool registered = [] {
        qDBusRegisterMetaType<ReaderDeviceEvent>();
        return true;
    }();
    Q_UNUSED(registered);
    ReaderDeviceEvent event;
    const Qt::KeyboardModifiers held = key.modifiers();
    if (held & Qt::ShiftModifier && key.key() != Qt::Key_Shift)
        event.modifiers |= shiftBit;
    if (key.nativeModifiers() & xLockMask)
        event.modifiers |= lockBit;
    if (held & Qt::ControlModifier && key.key() != Qt::Key_Control)
        event.modifiers |= controlBit;
    if (held & Qt::AltModifier && key.key() != Qt::Key_Alt)
        event.modifiers |= altBit;
    if (held & Qt::MetaModifier && key.key() != Qt::Key_Meta)
        event.modifiers |= metaBit;
    event.text = key.text();
    if (std::any_of(event.text.cbegin(), event.text.cend(), [](QChar c) { return !c.isPrint(); }))
        event.text.clear();
    event.isText = !event.text.isEmpty();
    event.type = key.type() == QEvent::KeyPress ? 0 : 1;
    event.keysym = int(key.nativeVirtualKey());
    event.keycode = int(key.nativeScanCode());
    event.time = int(QDateTime::currentMSecsSinceEpoch() & 0x7fffffff);
    return QVariant::fromValue(event);
}

std::unique_ptr<QKeyEvent> copyOf(const QKeyEvent &key)
{
    return std::make_unique<QKeyEvent>(key.type(), key.key(), key.modifiers(), key.nativeScanCode(),
        key.nativeVirtualKey(), key.nativeModifiers(), key.text(), key.isAutoRepeat(), key.count());
}

} // namespace

void ReaderKeysFirst::install()
{
    if (filter || !QCoreApplication::instance())
        return;
    filter = new ReaderKeysFirst;
}

ReaderKeysFirst::ReaderKeysFirst()
    : QObject(QCoreApplication::instance())
{
    QAccessible::installActivationObserver(this);
    QCoreApplication::instance()->installEventFilter(this);
    if (QAccessible::isActive())
        keepFirst();
    connect(this, &QObject::destroyed, [] { filter = nullptr; });
}

ReaderKeysFirst::~ReaderKeysFirst()
{
    QAccessible::removeActivationObserver(this);
}

void ReaderKeysFirst::accessibilityActiveChanged(bool active)
{
    // The bridge sets itself up as accessibility turns on: come back in front after it.
    if (active)
        keepFirst();
}

void ReaderKeysFirst::keepFirst()
{
    if (m_keepFirstQueued)
        return;
    m_keepFirstQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_keepFirstQueued = false;
        // Installing again puts a filter in front of those installed before.
        QCoreApplication::instance()->installEventFilter(this);
        askWhoListens();
    });
}

void ReaderKeysFirst::askWhoListens()
{
    // As the bridge decides: keys are asked about while any reader listens
    // to events on the bus (a key passes at once otherwise). Asked without
    // blocking: a registry that does not answer would freeze every window.
    QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected()) {
        m_readerListens = false;
        return;
    }
    const QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/registry"), QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("GetRegisteredEvents"));
    ++m_questionsOut;
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(question, answerWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        --m_questionsOut;
        const QDBusMessage reply = call->reply();
        if (unanswered(call->error())) {
            registryStopped();
            // Asked again at once (the question itself waited), one at a
            // time, until the registry answers.
            if (m_questionsOut == 0)
                askWhoListens();
            return;
        }
        m_registryAnswers = true;
        m_readerListens = false;
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            const QDBusArgument listeners = reply.arguments().constFirst().value<QDBusArgument>();
            listeners.beginArray();
            m_readerListens = !listeners.atEnd();
        }
    });
}

bool ReaderKeysFirst::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::MetaCall && watched->metaObject()->className() == QByteArrayLiteral("AtSpiAdaptor")) {
        // A reader registered or left: the bridge may have put its filter first again.
        keepFirst();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (!event->spontaneous()) {
        if (m_letOut.erase(event) == 0 && key->nativeScanCode() != 0) {
            // A copy another filter held and let out: it got in front of this one.
            keepFirst();
        }
        return false;
    }
    // While the registry does not answer, keys go on without a question
    // (those held went on when it stopped answering, so the order holds).
    if (!QAccessible::isActive() || !m_readerListens || !m_registryAnswers)
        return false;
    return ask(watched, *key);
}

bool ReaderKeysFirst::ask(QObject *target, const QKeyEvent &key)
{
    QDBusConnection bus = accessibilityBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage question = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"),
        QStringLiteral("/org/a11y/atspi/registry/deviceeventcontroller"),
        QStringLiteral("org.a11y.atspi.DeviceEventController"), QStringLiteral("NotifyListenersSync"));
    question.setArguments({ deviceEvent(key) });
    const quint64 id = m_nextId++;
    m_held.push_back(Held { id, QPointer<QObject>(target), copyOf(key), Fate::Waiting });
    auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(question, answerWaitMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, id](QDBusPendingCallWatcher *call) {
        call->deleteLater();
        const QDBusPendingReply<bool> reply = *call;
        if (unanswered(reply.error())) {
            registryStopped();
            return;
        }
        // Without an answer nothing could take the key: it goes on.
        answered(id, reply.isValid() && reply.value() ? Fate::Taken : Fate::Passes);
    });
    return true;
}

bool ReaderKeysFirst::unanswered(const QDBusError &error)
{
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout;
}

void ReaderKeysFirst::registryStopped()
{
    // A registry that does not answer (stopped, hung) would hold every key
    // its own wait: the keys held go on now, in order, and the next ones
    // without a question until it answers again.
    if (!m_registryAnswers)
        return;
    m_registryAnswers = false;
    for (Held &key : m_held) {
        if (key.fate == Fate::Waiting)
            key.fate = Fate::Passes;
    }
    letOut();
    if (m_questionsOut == 0)
        askWhoListens();
}

bool ReaderKeysFirst::asksTheRegistry()
{
    return !filter || filter->m_registryAnswers;
}

void ReaderKeysFirst::answered(quint64 id, Fate fate)
{
    const auto held = std::find_if(m_held.begin(), m_held.end(), [id](const Held &key) { return key.id == id; });
    if (held == m_held.end())
        return;
    held->fate = fate;
    letOut();
}

void ReaderKeysFirst::letOut()
{
    // In the order they came: a key answered early waits for those before it.
    while (!m_held.empty() && m_held.front().fate != Fate::Waiting) {
        Held key = std::move(m_held.front());
        m_held.pop_front();
        if (key.fate == Fate::Passes && key.target) {
            m_letOut.insert(key.key.get());
            QCoreApplication::postEvent(key.target.data(), key.key.release());
        }
    }
}
