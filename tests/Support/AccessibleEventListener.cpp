// libatspi first: GLib headers must not see Qt's keyword macros.
#include <atspi/atspi.h>

#include "Support/AccessibleEventListener.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/HelperProcess.h"
#include "Support/ProcessEnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QUuid>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tandrel::test {
namespace {

constexpr const char *nameChange = "object:property-change:accessible-name";

long g_pid = 0;
// Milliseconds a busy screen reader takes before it reads a notification's name.
long g_lagMs = 0;

std::string oneLine(gchar *text)
{
    std::string line = text ? text : "";
    g_free(text);
    for (char &c : line) {
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    }
    return line;
}

// Whether a terminal's insertion is read as Orca's terminal script reads it.
bool g_widenAsOrca = false;

// What Orca 43's terminal script speaks for an insertion of `data` at
// `start`, asking the terminal at once, as Orca does when it handles the
// event: one line as it came; several widened to whole lines, from the
// start of the line the first character is in to the end of the last (or
// of the caret's line).
std::string widenedAsOrca(AtspiAccessible *source, int start, const std::string &data)
{
    const long length = g_utf8_strlen(data.c_str(), -1);
    AtspiText *text = atspi_accessible_get_text_iface(source);
    if (!text || length <= 1) {
        if (text)
            g_object_unref(text);
        return data;
    }
    struct Line
    {
        std::string content;
        int start = 0;
        int end = 0;
        bool operator==(const Line &other) const
        {
            return content == other.content && start == other.start && end == other.end;
        }
    };
    const auto lineAt = [text](int offset) {
        Line line;
        if (AtspiTextRange *range = atspi_text_get_text_at_offset(text, offset, ATSPI_TEXT_BOUNDARY_LINE_START, nullptr)) {
            line = { range->content ? range->content : "", range->start_offset, range->end_offset };
            g_free(range->content);
            g_free(range);
        }
        return line;
    };
    const Line none;
    const Line first = lineAt(start);
    Line last = lineAt(start + int(length) - 1);
    std::string widened = data;
    if (!(first == last)) {
        const Line current = lineAt(atspi_text_get_caret_offset(text, nullptr));
        int from = start;
        if (!(first == none))
            from = first.start;
        if (!(current == none) && !(current == first) && !(current == last))
            last = current;
        int to = start + int(length);
        if (!(last == none)) {
            to = last.end;
            if (!last.content.empty() && last.content.back() == '\n')
                --to;
        }
        gchar *adjusted = atspi_text_get_text(text, from, to, nullptr);
        if (adjusted && *adjusted)
            widened = adjusted;
        g_free(adjusted);
    }
    g_object_unref(text);
    return widened;
}

void onEvent(const AtspiEvent *event)
{
    if (!event->source)
        return;
    AtspiAccessible *application = atspi_accessible_get_application(event->source, nullptr);
    const long pid = application ? long(atspi_accessible_get_process_id(application, nullptr)) : 0;
    if (application)
        g_object_unref(application);
    if (pid != g_pid)
        return;
    std::string data;
    if (G_VALUE_HOLDS_STRING(&event->any_data))
        data = oneLine(g_value_dup_string(&event->any_data));
    const std::string role = oneLine(atspi_accessible_get_role_name(event->source, nullptr));
    if (g_lagMs > 0 && role == "notification")
        g_usleep(std::min<gulong>(gulong(g_lagMs) * 1000, 15000000)); // clock: a slow screen reader is the behaviour
    const std::string name = oneLine(atspi_accessible_get_name(event->source, nullptr));
    const std::string heard = g_widenAsOrca && role == "terminal" && std::string(event->type).rfind("object:text-changed:insert", 0) == 0
        ? oneLine(g_strdup(widenedAsOrca(event->source, event->detail1, data).c_str()))
        : std::string();
    // Where the element sits under its parent: a reader drops an element
    // whose parent does not know it (index -1) as gone.
    const int index = atspi_accessible_get_index_in_parent(event->source, nullptr);
    AtspiStateSet *states = atspi_accessible_get_state_set(event->source);
    const bool selected = states && atspi_state_set_contains(states, ATSPI_STATE_SELECTED);
    if (states)
        g_object_unref(states);
    std::printf("%s\t%d\t%s\t%s\t%s\t%d\t%d\t%d\t%s\n", event->type, event->detail1, role.c_str(), name.c_str(),
        data.c_str(), event->detail2, index, selected ? 1 : 0, heard.c_str());
    std::fflush(stdout);
}

// Milliseconds a screen reader that takes every key first (as Orca does, to
// find its own commands) holds each one before it lets the application have it.
long g_keyLagMs = 0;

// The keysyms it takes for itself (its own commands), the rest let go.
std::vector<long> g_keysTaken;

gboolean onKey(AtspiDeviceEvent *event, void *)
{
    if (g_keyLagMs > 0)
        g_usleep(std::min<gulong>(gulong(g_keyLagMs) * 1000, 15000000)); // clock: a slow screen reader is the behaviour
    const bool taken = std::find(g_keysTaken.begin(), g_keysTaken.end(), long(event->id)) != g_keysTaken.end();
    g_boxed_free(ATSPI_TYPE_DEVICE_EVENT, event);
    return taken ? TRUE : FALSE;
}

// Arguments: pid, event types. Prints "ready", then one line per event of
// that process: type, detail1, role, name, data, detail2, index in parent, selected.
int listenMain(int argc, char **argv)
{
    if (argc < 3 || atspi_init() > 1)
        return 2;
    g_pid = std::strtol(argv[1], nullptr, 10);
    if (const char *lag = std::getenv("TANDREL_LISTENER_LAG_MS"))
        g_lagMs = std::strtol(lag, nullptr, 10);
    // clock: the listener lags as the test asks (a slow screen reader), on the bus's own thread
    AtspiEventListener *listener = atspi_event_listener_new_simple(onEvent, nullptr);
    for (int i = 2; i < argc; ++i) {
        if (!atspi_event_listener_register(listener, argv[i], nullptr))
            return 3;
    }
    if (const char *lag = std::getenv("TANDREL_LISTENER_KEY_LAG_MS"))
        g_keyLagMs = std::strtol(lag, nullptr, 10);
    if (const char *taken = std::getenv("TANDREL_LISTENER_KEYS_TAKEN")) {
        for (const QByteArray &keysym : QByteArray(taken).split(','))
            if (!keysym.isEmpty())
                g_keysTaken.push_back(keysym.toLong());
    }
    g_widenAsOrca = std::getenv("TANDREL_LISTENER_WIDEN_AS_ORCA") != nullptr;
    if (g_keyLagMs > 0) {
        // Every key with any of Shift, Control and Alt held, as a reader listens.
        // clock: the reader holds each key as the test asks (a slow screen reader)
        AtspiDeviceListener *keys = atspi_device_listener_new(onKey, nullptr, nullptr);
        const AtspiModifierType held[] = { ATSPI_MODIFIER_SHIFT, ATSPI_MODIFIER_CONTROL, ATSPI_MODIFIER_ALT };
        for (unsigned combination = 0; combination < 8; ++combination) {
            AtspiKeyMaskType mask = 0;
            for (unsigned bit = 0; bit < 3; ++bit) {
                if (combination & (1u << bit))
                    mask |= AtspiKeyMaskType(1) << held[bit];
            }
            // Its answer says nothing here: the registry answers false also
            // for a listener it took (Orca's library never reads it).
            atspi_register_keystroke_listener(keys, nullptr, mask,
                (1 << ATSPI_KEY_PRESSED_EVENT) | (1 << ATSPI_KEY_RELEASED_EVENT),
                AtspiKeyListenerSyncType(ATSPI_KEYLISTENER_SYNCHRONOUS | ATSPI_KEYLISTENER_CANCONSUME), nullptr);
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    atspi_event_main();
    return 0;
}
// clock: the helper program's listener lags as the test asks
TANDREL_TEST_HELPER("accessible-events", listenMain);

} // namespace

AccessibleEventListener::AccessibleEventListener() = default;

AccessibleEventListener::~AccessibleEventListener()
{
    if (m_process && m_process->state() != QProcess::NotRunning) {
        endProcess(*m_process);
    }
}

bool AccessibleEventListener::startTakingKeys(
    qint64 pid, const QStringList &eventTypes, int keyLagMs, const QList<quint32> &keysTaken)
{
    m_keyLagMs = keyLagMs;
    m_keysTaken = keysTaken;
    return start(pid, eventTypes);
}

bool AccessibleEventListener::start(qint64 pid, const QStringList &eventTypes, int notificationLagMs)
{
    m_process = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_LISTENER_KEY_LAG_MS"), QString::number(m_keyLagMs));
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("accessible-events"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("TANDREL_LISTENER_LAG_MS"), QString::number(notificationLagMs));
    QStringList taken;
    for (const quint32 keysym : m_keysTaken)
        taken << QString::number(keysym);
    environment.insert(QStringLiteral("TANDREL_LISTENER_KEYS_TAKEN"), taken.join(QLatin1Char(',')));
    if (m_widenAsOrca)
        environment.insert(QStringLiteral("TANDREL_LISTENER_WIDEN_AS_ORCA"), QStringLiteral("1"));
    m_process->setProcessEnvironment(environment);
    m_types = eventTypes;
    // Name changes are heard also when not asked for, for heardUpToNow's label.
    QStringList registered = eventTypes;
    if (std::none_of(eventTypes.cbegin(), eventTypes.cend(),
            [](const QString &type) { return QString::fromLatin1(nameChange).startsWith(type); }))
        registered << QString::fromLatin1(nameChange);
    m_process->start(
        QCoreApplication::applicationFilePath(), QStringList { QString::number(pid) } + registered);
    if (!m_process->waitForStarted(10000))
        return false;
    return waitUntil(
               [&] {
                   read();
                   return m_ready || m_process->state() == QProcess::NotRunning;
               },
               20000)
        && m_ready;
}

void AccessibleEventListener::read()
{
    if (!m_process)
        return;
    m_pending += m_process->readAllStandardOutput();
    qsizetype end;
    while ((end = m_pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(m_pending.left(end));
        m_pending.remove(0, end + 1);
        if (line == QStringLiteral("ready")) {
            m_ready = true;
            continue;
        }
        const QStringList fields = line.split(QLatin1Char('\t'));
        if (fields.size() != 9)
            continue;
        const bool asked = std::any_of(m_types.cbegin(), m_types.cend(),
            [&](const QString &type) { return fields[0].startsWith(type); });
        if (asked)
            m_events.append({ fields[0], fields[1].toInt(), fields[2], fields[3], fields[4], fields[5].toInt(),
                fields[6].toInt(), fields[7] == QLatin1String("1"), fields[8] });
        else
            m_markerNames << fields[3] << fields[4];
    }
}

QList<AccessibleEvent> AccessibleEventListener::events()
{
    read();
    return m_events;
}

void AccessibleEventListener::clear()
{
    read();
    m_events.clear();
    m_markerNames.clear();
}

bool AccessibleEventListener::catchUp(QWidget *parent)
{
    const bool arrived = heardUpToNow(parent);
    clear();
    return arrived;
}

bool AccessibleEventListener::heardUpToNow(QWidget *parent)
{
    auto *marker = new QLabel(parent);
    marker->setGeometry(0, 0, 1, 1);
    marker->show();
    // the renames below are looked for under their own deadline.
    (void)deliverPostedEvents();
    // Renamed again every second: an application that heard of a new
    // listener only after the first rename sends the next one.
    QStringList marks;
    QElapsedTimer sinceRename;
    // clock: the rename is sent again each second; the wait itself is for a mark heard
    const bool arrived = waitUntil(
        [&] {
            if (marks.isEmpty() || sinceRename.elapsed() > 1000) {
                marks << QUuid::createUuid().toString(QUuid::WithoutBraces);
                marker->setText(marks.last());
                sinceRename.start();
            }
            for (const AccessibleEvent &event : events()) {
                if (marks.contains(event.data) || marks.contains(event.name))
                    return true;
            }
            return std::any_of(m_markerNames.cbegin(), m_markerNames.cend(),
                [&](const QString &name) { return marks.contains(name); });
        },
        20000);
    delete marker;
    read();
    m_markerNames.clear();
    m_events.removeIf([&](const AccessibleEvent &event) {
        return marks.contains(event.data) || marks.contains(event.name);
    });
    return arrived;
}

QString AccessibleEventListener::describe()
{
    QStringList lines;
    for (const AccessibleEvent &event : events())
        lines << event.type + " " + QString::number(event.detail1) + " [" + event.role + " \"" + event.name
                + "\"] " + event.data;
    return lines.join(QLatin1Char('\n'));
}

} // namespace tandrel::test
