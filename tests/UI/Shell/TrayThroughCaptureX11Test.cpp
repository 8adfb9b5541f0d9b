#include "Capture/CaptureCoordinator.h"
#include "Model/LibraryModel.h"
#include "Platform/TrayHostActivity.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
#include "Support/StartedTandrel.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/X11Windows.h"
#include "Support/XServerAnswered.h"
#include "UI/Shell/ApplicationHiding.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/TandrelShell.h"

#include <QAction>
#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QWindow>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <xcb/xcb.h>

using namespace tandrel::test;

namespace {

QWidget *trayIconWindow()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (ApplicationHiding::isTrayIcon(widget))
            return widget;
    }
    return nullptr;
}

// An XEmbed tray (trayer along the bottom edge) on the test's desktop, ended by its pid.
class Tray
{
public:
    Tray()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
    }
    bool start()
    {
        // A tray announces itself with a MANAGER message to the root window;
        // Qt makes its icon window anew when it reads one, so the test goes on
        // only once Qt has read it, and the icon is the one that stays.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        const xcb_atom_t manager = atom("MANAGER");
        const xcb_atom_t selection = atom("_NET_SYSTEM_TRAY_S0");
        m_process.start(QStringLiteral("trayer"),
            { "--edge", "bottom", "--align", "right", "--widthtype", "pixel", "--width", "200", "--height",
                "32" });
        if (!m_process.waitForStarted(10000))
            return false;
        const bool announced = waitUntil(
            [&] {
                while (xcb_generic_event_t *event = xcb_poll_for_event(m_connection)) {
                    const auto *message = reinterpret_cast<xcb_client_message_event_t *>(event);
                    const bool isAnnouncement = (event->response_type & 0x7f) == XCB_CLIENT_MESSAGE
                        && message->type == manager && message->data.data32[1] == selection;
                    std::free(event);
                    if (isAnnouncement)
                        return true;
                }
                return false;
            },
            20000);
        if (!announced || !waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 20000))
            return false;
        EXPECT_TRUE(waitForXServer()) << "the X server's events were handled";
        return true;
    }
    ~Tray()
    {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            endProcess(m_process);
        }
        xcb_disconnect(m_connection);
    }

private:
    xcb_atom_t atom(const char *name)
    {
        auto *reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::strlen(name), name), nullptr);
        const xcb_atom_t found = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection;
    QProcess m_process;
};

// What the X server says of the icon: mapped all the way up, held inside the
// tray (not a top-level of its own) at a usable size, within the tray's strip.
bool isDocked(X11Windows &x11)
{
    QWidget *icon = trayIconWindow();
    if (!icon)
        return false;
    const auto window = static_cast<xcb_window_t>(icon->winId());
    const auto rect = x11.rectOnScreen(window);
    return x11.isViewable(window) && x11.topLevelOf(window) != window && rect && rect->width() >= 16
        && rect->height() >= 16 && rect->top() >= QGuiApplication::primaryScreen()->geometry().bottom() - 32;
}

int clickCount(const QByteArray &log)
{
    int clicks = 0;
    for (const QByteArray &line : log.split('\n'))
        clicks += line.contains("\"kind\":\"click\"");
    return clicks;
}

int keyCount(const QByteArray &log)
{
    int keys = 0;
    for (const QByteArray &line : log.split('\n'))
        keys += line.contains("\"kind\":\"key\"");
    return keys;
}

// The capture's events file as it is now; empty while it cannot be read.
QByteArray eventsOf(const Session &session)
{
    QFile events(session.eventsPath());
    return events.open(QIODevice::ReadOnly) ? events.readAll() : QByteArray();
}

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

QString number(int value)
{
    return QString::number(value);
}

// Qt closes an open popup menu when it learns that the focus has left the
// application: 400 ms after the X server took the focus from a window of
// Tandrel that was hidden or closed, when no other window of it took the
// focus meanwhile. A person's right-click comes later than that: the test
// waits until Qt has let go of the hidden window, then out that grace.
void letFocusSettle()
{
    EXPECT_TRUE(waitUntil(
        [] {
            const QWindow *focus = QGuiApplication::focusWindow();
            return !focus || focus->isVisible();
        },
        10000))
        << "the focus left the hidden window";
    QDeadlineTimer grace(600);
    while (!grace.hasExpired())
        spinEventLoop(5); // clock: Qt's 400 ms focus-out timer shows no state to wait for
}

// How an item of the tray menu is chosen, as a person would: clicking it, or
// with the arrow keys and Return.
enum class Choosing { pointer, keyboard };

// Opens the tray icon's menu with a real right-click on the icon where the X
// server shows it, and picks an item of it.
void chooseFromTray(TandrelShell &shell, const QString &item, Choosing choosing)
{
    QWidget *icon = trayIconWindow();
    ASSERT_NE(icon, nullptr);
    X11Windows x11;
    ASSERT_TRUE(isDocked(x11)) << "the tray icon is not in the tray";
    CaptureMenu *menu = shell.trayMenu();
    ASSERT_EQ(shell.trayIcon()->contextMenu(), menu);
    ASSERT_FALSE(menu->isVisible());
    QAction *action = menu->actionTitled(item);
    ASSERT_NE(action, nullptr) << item.toStdString();
    QSignalSpy chosen(action, &QAction::triggered);
    // The menu may close by itself before the item is chosen: Qt closes it
    // when it learns (later than the grace, on a busy machine) that the focus
    // left Tandrel. Nothing was chosen then, and a person opens it again.
    for (int opening = 0; chosen.isEmpty(); ++opening) {
        ASSERT_LT(opening, 3) << "the menu closed by itself each time before " << item.toStdString() << " was chosen";
        ASSERT_FALSE(menu->isVisible());
        letFocusSettle();

        const QRect iconRect = *x11.rectOnScreen(static_cast<xcb_window_t>(icon->winId()));
        ASSERT_EQ(xdotool({ "mousemove", number(iconRect.center().x()), number(iconRect.center().y()) }), 0);
        ASSERT_EQ(xdotool({ "click", "3" }), 0);
        ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 10000))
            << "a right-click on the icon opened no menu";
        const auto menuWindow = static_cast<xcb_window_t>(menu->winId());
        ASSERT_TRUE(waitUntil([&] { return x11.isViewable(menuWindow) || !menu->isVisible(); }, 10000));
        EXPECT_TRUE(waitForXServer()) << "the X server's events were handled";
        ASSERT_TRUE(action->isEnabled()) << item.toStdString();
        if (choosing == Choosing::pointer) {
            const auto menuOnScreen = x11.rectOnScreen(menuWindow);
            if (!menuOnScreen || !menu->isVisible())
                continue; // closed by itself
            const QRect row = menu->actionGeometry(action).translated(menuOnScreen->topLeft());
            // A motion the menu reads before it is ready to follow the pointer
            // (or one it takes for the opening press's own) is lost: the pointer
            // moves within the row again until the menu follows, as a hand does.
            bool reached = false;
            for (int attempt = 0; attempt < 10 && !reached && menu->isVisible(); ++attempt) {
                ASSERT_EQ(xdotool({ "mousemove", number(row.center().x() + (attempt % 2 ? 2 : -2)),
                              number(row.center().y()) }),
                    0);
                reached = waitUntil(
                    [&] { return menu->activeAction() == action || !menu->isVisible(); }, 2000)
                    && menu->activeAction() == action;
            }
            if (!menu->isVisible())
                continue; // closed by itself
            ASSERT_TRUE(reached) << "the pointer over " << item.toStdString() << " did not reach the menu";
            ASSERT_EQ(xdotool({ "click", "1" }), 0);
        } else {
            // The menu takes the keys once it is the application's open popup; a
            // key it reads before it holds the keyboard is lost, and pressed
            // again, as a hand does (the menu wraps round if two arrive).
            ASSERT_TRUE(waitUntil(
                [&] { return QApplication::activePopupWidget() == menu || !menu->isVisible(); }, 10000));
            for (int presses = 0; menu->isVisible() && menu->activeAction() != action; ++presses) {
                ASSERT_LT(presses, 3 * menu->actions().size())
                    << item.toStdString() << " never came under the keys";
                const QAction *before = menu->activeAction();
                ASSERT_EQ(xdotool({ "key", "Down" }), 0);
                // A press the menu lost is pressed again: the loop's bound above fails it.
                if (!waitUntil([&] {
                        return !menu->isVisible() || (menu->activeAction() && menu->activeAction() != before);
                    },
                        2000))
                    continue;
            }
            if (!menu->isVisible())
                continue; // closed by itself
            ASSERT_EQ(xdotool({ "key", "Return" }), 0);
        }
        EXPECT_TRUE(waitUntil([&] { return !menu->isVisible(); }, 10000));
        // The item's signal comes as the menu closes; what is queued is delivered first.
        EXPECT_TRUE(deliverPostedEvents());
    }
    EXPECT_EQ(chosen.count(), 1) << item.toStdString() << " was chosen more than once";
}

// A workflow capture started and stopped from the tray menu, chosen as given;
// the icon stays docked, in the same window, from start to end. Returns the
// session's id.
QString recordFromTheTray(TandrelShell &shell, Choosing choosing)
{
    CaptureCoordinator &coordinator = *shell.coordinator();
    X11Windows x11;
    const WId iconWindow = trayIconWindow()->winId();
    chooseFromTray(shell, QStringLiteral("Record Workflow"), choosing);
    if (::testing::Test::HasFatalFailure())
        return {};
    EXPECT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000))
        << coordinator.lastEventDescription().toStdString();
    if (!coordinator.currentSession())
        return {};
    const QString id = coordinator.currentSession()->id;
    // Tandrel's windows are away; the icon is not.
    EXPECT_TRUE(waitUntil([&] { return !shell.mainWindow()->isVisible(); }));
    EXPECT_TRUE(waitForXServer()) << "the X server's events were handled";
    EXPECT_TRUE(waitUntil([&] { return isDocked(x11); }, 5000))
        << "the tray icon left the tray when the capture started";
    chooseFromTray(shell, QStringLiteral("Stop"), choosing);
    if (::testing::Test::HasFatalFailure())
        return {};
    EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000))
        << "Stop in the tray menu did not end the capture";
    EXPECT_TRUE(waitForXServer()) << "the X server's events were handled";
    EXPECT_TRUE(waitUntil([&] { return isDocked(x11); }, 5000))
        << "the tray icon did not stay in the tray after the capture";
    EXPECT_EQ(trayIconWindow() ? trayIconWindow()->winId() : 0, iconWindow)
        << "the tray icon's window was made anew during the capture";
    return id;
}

// Tandrel, made once the tray is up (the shell looks for a tray as it is
// made), started, and its icon docked in the tray's panel.
void launchDocked(tandrel::test::StartedTandrel &tandrel)
{
    ASSERT_TRUE(tandrel.launch());
    X11Windows x11;
    ASSERT_TRUE(waitUntil([&] { return trayIconWindow() && isDocked(x11); })) << "the tray icon never docked";
}

// Record Workflow chosen in the tray menu with the pointer, until the capture
// records with Tandrel's windows away; the session it records.
void recordWorkflowFromTheTray(TandrelShell &shell, Session &session)
{
    CaptureCoordinator &coordinator = *shell.coordinator();
    ASSERT_NO_FATAL_FAILURE(chooseFromTray(shell, QStringLiteral("Record Workflow"), Choosing::pointer));
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000))
        << coordinator.lastEventDescription().toStdString();
    ASSERT_TRUE(coordinator.currentSession());
    session = *coordinator.currentSession();
    EXPECT_TRUE(waitUntil([&] { return !shell.mainWindow()->isVisible(); }));
}

} // namespace

// With an XEmbed tray, the tray icon stays in the tray through two captures,
// its menu, opened by a right-click on the icon, starts and stops them (chosen
// with the pointer, then with the keys), and a capture started with the main window
// closed opens its new session in the main window when it ends.
TEST(TrayThroughCaptureX11Test, TheIconStaysDockedItsMenuStopsAndTheSessionOpens)
{
    Tray tray;
    ASSERT_TRUE(tray.start()) << "no system tray came up";
    tandrel::test::StartedTandrel tandrel;
    ASSERT_NO_FATAL_FAILURE(launchDocked(tandrel));
    TandrelShell &shell = tandrel.shell;
    QSignalSpy handedOver(&shell, &TandrelShell::recordingHandedOver);
    X11Windows x11;

    const QString first = recordFromTheTray(shell, Choosing::pointer);
    ASSERT_FALSE(first.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return handedOver.count() == 1; }));
    EXPECT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }));

    // Closed, the main window is gone until the capture brings its session.
    shell.mainWindow()->close();
    ASSERT_TRUE(waitUntil([&] { return !shell.mainWindow()->isVisible(); }));
    const QString second = recordFromTheTray(shell, Choosing::keyboard);
    ASSERT_FALSE(second.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return shell.mainWindow()->isVisible(); }))
        << "the main window did not come back for the new session";
    EXPECT_TRUE(waitUntil([&] { return handedOver.count() == 2; }));
    EXPECT_TRUE(waitUntil([&] { return shell.library()->selection() == LibrarySelection::session(second); }));
    EXPECT_TRUE(isDocked(x11));
}

// The tray icon is Tandrel's own window wherever the tray put it: with the
// icon docked in trayer's panel, the right-click that opens its menu during a
// capture is no step of the capture it ends.
TEST(TrayIconIsOwnX11Test, ACaptureStoppedFromTheTrayRecordsNoClickInTheTray)
{
    Tray tray;
    ASSERT_TRUE(tray.start()) << "no system tray came up";
    tandrel::test::StartedTandrel tandrel;
    ASSERT_NO_FATAL_FAILURE(launchDocked(tandrel));
    TandrelShell &shell = tandrel.shell;
    CaptureCoordinator &coordinator = *shell.coordinator();
    Session session;
    ASSERT_NO_FATAL_FAILURE(recordWorkflowFromTheTray(shell, session));
    // A press on the desktop is a step: this capture records presses, so a
    // log without the tray's is no log without any.
    ASSERT_EQ(xdotool({ "mousemove", "300", "300", "click", "1" }), 0);
    EXPECT_TRUE(waitUntil([&] { return clickCount(eventsOf(session)) == 1; }, 10000))
        << "a press on the desktop was not recorded: " << eventsOf(session).toStdString();
    // The menu is opened by a right-click on the icon; Stop is chosen with the
    // keys, so the press that a menu under a busy recording follows late
    // cannot make the test wait for it.
    chooseFromTray(shell, QStringLiteral("Stop"), Choosing::keyboard);
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000))
        << "Stop in the tray menu did not end the capture";

    const QByteArray log = eventsOf(session);
    EXPECT_TRUE(log.contains("\"stop\"")) << log.toStdString();
    EXPECT_EQ(clickCount(log), 1) << "a press in the tray was recorded: " << log.toStdString();
    for (const QByteArray &line : log.split('\n'))
        EXPECT_FALSE(line.contains("trayer")) << line.toStdString();
}

namespace {

// What a capture said on its status line and its notices, as it said it.
class CaptureSayings
{
public:
    explicit CaptureSayings(CaptureCoordinator &coordinator)
    {
        QObject::connect(&coordinator, &CaptureCoordinator::lastEventDescriptionChanged, &m_context,
            [this, &coordinator] { said << coordinator.lastEventDescription(); });
        QObject::connect(&coordinator, &CaptureCoordinator::captureNoticeChanged, &m_context,
            [this, &coordinator] { said << coordinator.captureNotice(); });
    }
    QStringList said;

private:
    QObject m_context;
};

// A right-click on the docked icon, as a person makes it, until its menu shows.
void openTrayMenu(TandrelShell &shell)
{
    X11Windows x11;
    QWidget *icon = trayIconWindow();
    ASSERT_NE(icon, nullptr);
    ASSERT_TRUE(isDocked(x11));
    letFocusSettle();
    const QRect iconRect = *x11.rectOnScreen(static_cast<xcb_window_t>(icon->winId()));
    ASSERT_EQ(xdotool({ "mousemove", number(iconRect.center().x()), number(iconRect.center().y()) }), 0);
    ASSERT_EQ(xdotool({ "click", "3" }), 0);
    CaptureMenu *menu = shell.trayMenu();
    ASSERT_TRUE(waitUntil([&] { return menu->isVisible(); }, 10000))
        << "a right-click on the icon opened no menu";
    ASSERT_TRUE(waitUntil([&] { return x11.isViewable(static_cast<xcb_window_t>(menu->winId())); }, 10000));
    // The menu takes the keys once it is the application's open popup.
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == menu; }, 10000));
}

} // namespace

// Under an XEmbed tray: the icon pressed with each button, once and twice, its
// menu opened and closed again with Escape, and Stop chosen with the keys: none
// of it is a step of the capture, no key of it is hidden as another
// program's, and nothing says another program holds the keyboard.
TEST(TrayUnderEveryHostX11Test, PressesAndKeysOnTheIconAndItsMenuAreTandrelsUnderAnXEmbedTray)
{
    Tray tray;
    ASSERT_TRUE(tray.start()) << "no system tray came up";
    tandrel::test::StartedTandrel tandrel;
    ASSERT_NO_FATAL_FAILURE(launchDocked(tandrel));
    TandrelShell &shell = tandrel.shell;
    CaptureCoordinator &coordinator = *shell.coordinator();
    X11Windows x11;

    Session session;
    ASSERT_NO_FATAL_FAILURE(recordWorkflowFromTheTray(shell, session));
    CaptureSayings sayings(coordinator);
    ASSERT_TRUE(waitUntil([&] { return isDocked(x11); }, 10000)) << "the icon left the tray";
    const auto readLog = [&] { return eventsOf(session); };

    CaptureMenu *menu = shell.trayMenu();
    for (int round = 0; round < 2; ++round) {
        openTrayMenu(shell);
        if (HasFatalFailure())
            return;
        ASSERT_EQ(xdotool({ "key", "Escape" }), 0);
        ASSERT_TRUE(waitUntil([&] { return !menu->isVisible(); }, 10000)) << "Escape did not close the menu";
    }
    const QRect iconRect = *x11.rectOnScreen(static_cast<xcb_window_t>(trayIconWindow()->winId()));
    ASSERT_EQ(xdotool({ "mousemove", number(iconRect.center().x()), number(iconRect.center().y()) }), 0);
    for (const QStringList &press : { QStringList { "click", "1" },
             QStringList { "click", "--repeat", "2", "1" }, QStringList { "click", "2" } })
        ASSERT_EQ(xdotool(press), 0);
    // A press on the desktop, after those on the icon, is a step: the
    // capture heard the presses, and those on the icon were left out.
    ASSERT_EQ(xdotool({ "mousemove", "300", "300", "click", "1" }), 0);
    EXPECT_TRUE(waitUntil([&] { return clickCount(readLog()) == 1; }, 10000))
        << "a press on the desktop was not recorded: " << readLog().toStdString();
    // So is a key typed there: the capture hears keys, and the menu's are left out.
    ASSERT_EQ(xdotool({ "key", "x" }), 0);
    EXPECT_TRUE(waitUntil([&] { return keyCount(readLog()) == 1; }, 10000))
        << "a key on the desktop was not recorded: " << readLog().toStdString();
    chooseFromTray(shell, QStringLiteral("Stop"), Choosing::keyboard);
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000))
        << "Stop in the tray menu did not end the capture";

    const QByteArray log = readLog();
    EXPECT_TRUE(log.contains("\"stop\"")) << log.toStdString();
    EXPECT_EQ(clickCount(log), 1) << "a press in the tray was recorded: " << log.toStdString();
    EXPECT_EQ(keyCount(log), 1) << "a key in the tray menu was recorded: " << log.toStdString();
    for (const QByteArray &line : log.split('\n'))
        EXPECT_FALSE(line.contains("keyboardGrab")) << line.toStdString();
    for (const QString &text : sayings.said)
        EXPECT_FALSE(text.contains(QStringLiteral("another program"))) << text.toStdString();
}

namespace {

// xfce4-panel along the top edge holding only its tray, which is a
// StatusNotifierItem watcher and host: it draws each program's icon and menu
// itself, in its own windows. Configured in a folder of its own; its settings
// daemon and the panel end by pid.
class StatusNotifierPanel
{
public:
    bool start()
    {
        if (!m_folder.isValid())
            return false;
        const QString channels = m_folder.filePath(QStringLiteral("config/xfce4/xfconf/xfce-perchannel-xml"));
        QDir().mkpath(channels);
        QFile config(channels + QStringLiteral("/xfce4-panel.xml"));
        if (!config.open(QIODevice::WriteOnly))
            return false;
        config.write(R"(<?xml version="1.0" encoding="UTF-8"?>
<channel name="xfce4-panel" version="1.0">
  <property name="configver" type="int" value="2"/>
  <property name="panels" type="array">
    <value type="int" value="1"/>
    <property name="panel-1" type="empty">
      <property name="position" type="string" value="p=6;x=0;y=0"/>
      <property name="length" type="uint" value="100"/>
      <property name="position-locked" type="bool" value="true"/>
      <property name="size" type="uint" value="32"/>
      <property name="plugin-ids" type="array">
        <value type="int" value="1"/>
      </property>
    </property>
  </property>
  <property name="plugins" type="empty">
    <property name="plugin-1" type="string" value="systray"/>
  </property>
</channel>
)");
        config.close();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_folder.filePath(QStringLiteral("cache")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
        environment.remove(QStringLiteral("SESSION_MANAGER"));
        const auto owned = [](const char *name) {
            return QDBusConnection::sessionBus()
                .interface()
                ->isServiceRegistered(QString::fromLatin1(name))
                .value();
        };
        // The settings daemon first, reading this folder (the bus would start one reading another).
        m_settings.setProcessEnvironment(environment);
        m_settings.start(QStringLiteral("/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd"), {});
        if (!m_settings.waitForStarted(10000) || !waitUntil([&] { return owned("org.xfce.Xfconf"); }))
            return false;
        m_panel.setProcessEnvironment(environment);
        m_panel.start(QStringLiteral("xfce4-panel"), {});
        if (!m_panel.waitForStarted(10000))
            return false;
        return waitUntil(
            [&] {
                if (!owned("org.kde.StatusNotifierWatcher"))
                    return false;
                QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"),
                    QStringLiteral("/StatusNotifierWatcher"),
                    QStringLiteral("org.kde.StatusNotifierWatcher"));
                return watcher.property("IsStatusNotifierHostRegistered").toBool();
            },
            30000);
    }
    ~StatusNotifierPanel()
    {
        for (QProcess *process : { &m_panel, &m_settings }) {
            process->terminate();
            if (!process->waitForFinished(5000)) {
                endProcess(*process);
            }
        }
    }

private:
    QTemporaryDir m_folder;
    QProcess m_settings;
    QProcess m_panel;
};

} // namespace

namespace {

// Where the StatusNotifierItem host draws Tandrel's icon: the tray's own window
// in the panel (a window of the host's process), which holds only Tandrel's.
// Nested inside the panel's window, deeper than top-level windows are looked for.
QList<xcb_window_t> hostWindows(qint64 hostPid)
{
    QProcess search;
    search.start(QStringLiteral("xdotool"),
        { "search", "--onlyvisible", "--pid", QString::number(hostPid), "--name", "." });
    QList<xcb_window_t> windows;
    if (!search.waitForFinished(10000))
        return windows;
    for (const QByteArray &line : search.readAllStandardOutput().split('\n')) {
        if (!line.trimmed().isEmpty())
            windows << xcb_window_t(line.trimmed().toULong());
    }
    return windows;
}

std::optional<QRect> hostedIcon(qint64 hostPid)
{
    X11Windows x11;
    for (const xcb_window_t window : hostWindows(hostPid)) {
        const auto rect = x11.rectOnScreen(window);
        if (x11.isViewable(window) && rect && rect->width() >= 16 && rect->width() <= 64
            && rect->height() >= 16 && rect->top() < 40)
            return rect;
    }
    return std::nullopt;
}

// The host's own drawing of Tandrel's menu: a window of the host's below the panel.
bool hostMenuShows(qint64 hostPid)
{
    X11Windows x11;
    for (const xcb_window_t window : hostWindows(hostPid)) {
        const auto rect = x11.rectOnScreen(window);
        if (x11.isViewable(window) && rect && rect->top() >= 32 && rect->width() > 64 && rect->height() > 64)
            return true;
    }
    return false;
}

} // namespace

namespace {

// Whether a client holds the keyboard with a grab, as a menu that shows does:
// a grab stamped far in the future is refused as AlreadyGrabbed then and as
// InvalidTime otherwise, so asking never takes the keys.
bool keyboardHeld()
{
    xcb_connection_t *connection = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    auto *reply = xcb_grab_keyboard_reply(connection,
        xcb_grab_keyboard(connection, 0, root, 0xFFFFFFF0, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
        nullptr);
    const bool held = reply && reply->status == XCB_GRAB_STATUS_ALREADY_GRABBED;
    if (reply && reply->status == XCB_GRAB_STATUS_SUCCESS)
        xcb_ungrab_keyboard(connection, XCB_CURRENT_TIME);
    std::free(reply);
    xcb_disconnect(connection);
    return held;
}

// A right-click on the host's drawing of Tandrel's icon, until the host has
// said it shows Tandrel's menu, its drawing of it shows and holds the keys.
void openHostMenu(const QRect &icon, qint64 hostPid)
{
    letFocusSettle();
    const quint64 before = TrayHostActivity::shared().menuAboutToShowCount();
    ASSERT_EQ(
        xdotool({ "mousemove", number(icon.center().x()), number(icon.center().y()), "click", "3" }), 0);
    ASSERT_TRUE(waitUntil([&] { return hostMenuShows(hostPid); }, 10000))
        << "a right-click on the icon showed no menu";
    ASSERT_TRUE(waitUntil([&] { return TrayHostActivity::shared().menuAboutToShowCount() > before; }, 10000))
        << "the host did not say it shows Tandrel's menu";
    ASSERT_TRUE(waitUntil([&] { return keyboardHeld(); }, 10000)) << "the host's menu does not hold the keys";
}

} // namespace

namespace {

// Tandrel started under the StatusNotifierItem host, its icon shown by the
// host, and a workflow capture started from its menu with Tandrel's windows away.
struct HostedTandrel
{
    tandrel::test::StartedTandrel tandrel;
    qint64 hostPid = 0;
    QRect icon;
    Session session;

    void recordWorkflow()
    {
        hostPid = QDBusConnection::sessionBus()
                      .interface()
                      ->servicePid(QStringLiteral("org.kde.StatusNotifierWatcher"))
                      .value();
        ASSERT_GT(hostPid, 0);
        ASSERT_TRUE(tandrel.launch());
        TandrelShell &shell = tandrel.shell;
        CaptureCoordinator &coordinator = *shell.coordinator();
        ASSERT_TRUE(shell.trayIcon()) << "no tray icon with a StatusNotifierItem host";
        ASSERT_TRUE(waitUntil([&] { return hostedIcon(hostPid).has_value(); }, 30000))
            << "the host never showed the icon; its windows: " << [&] {
                   X11Windows x11;
                   std::string seen;
                   for (const xcb_window_t window : hostWindows(hostPid)) {
                       const QRect rect = x11.rectOnScreen(window).value_or(QRect());
                       seen += QStringLiteral("%1: %2,%3 %4x%5 viewable %6; ")
                                   .arg(window)
                                   .arg(rect.x())
                                   .arg(rect.y())
                                   .arg(rect.width())
                                   .arg(rect.height())
                                   .arg(x11.isViewable(window))
                                   .toStdString();
                   }
                   return seen;
               }();
        shell.trayMenu()->actionTitled(QStringLiteral("Record Workflow"))->trigger();
        ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }, 30000))
            << coordinator.lastEventDescription().toStdString();
        ASSERT_TRUE(coordinator.currentSession());
        session = *coordinator.currentSession();
        EXPECT_TRUE(waitUntil([&] { return !shell.mainWindow()->isVisible(); }));
        // Where the wait saw it: a second reading could find the icon between two drawings.
        std::optional<QRect> shown;
        ASSERT_TRUE(waitUntil(
            [&] {
                shown = hostedIcon(hostPid);
                return shown.has_value();
            },
            10000))
            << "the icon went";
        icon = *shown;
    }
};

} // namespace

// Under a StatusNotifierItem host (xfce4-panel's tray), which draws Tandrel's
// icon and menu in windows of its own: the icon pressed with each button, once
// and twice, the menu opened and closed with Escape, and Stop chosen in it with the keys,
// are none of them steps of the capture, and nothing says another program
// holds the keyboard; a press elsewhere on the same panel is a step.
TEST(TrayUnderEveryHostX11Test, PressesAndKeysOnTheIconAndItsMenuAreTandrelsUnderAStatusNotifierHost)
{
    StatusNotifierPanel panel;
    ASSERT_TRUE(panel.start()) << "xfce4-panel's tray did not come up";
    HostedTandrel hosted;
    ASSERT_NO_FATAL_FAILURE(hosted.recordWorkflow());
    TandrelShell &shell = hosted.tandrel.shell;
    CaptureCoordinator &coordinator = *shell.coordinator();
    const qint64 hostPid = hosted.hostPid;
    const QRect icon = hosted.icon;
    const Session session = hosted.session;
    CaptureSayings sayings(coordinator);
    const auto readLog = [&] { return eventsOf(session); };
    ASSERT_EQ(xdotool({ "mousemove", number(icon.center().x()), number(icon.center().y()) }), 0);
    for (const QStringList &press : { QStringList { "click", "1" },
             QStringList { "click", "--repeat", "2", "1" }, QStringList { "click", "2" } }) {
        const qint64 before = TrayHostActivity::shared().lastIconPressMs();
        ASSERT_EQ(xdotool(press), 0);
        EXPECT_TRUE(waitUntil([&] { return TrayHostActivity::shared().lastIconPressMs() > before; }, 10000))
            << "the host did not report " << press.join(' ').toStdString() << " on the icon";
    }
    // The same panel away from the icon: a press there is the user's.
    ASSERT_EQ(xdotool({ "mousemove", "640", number(icon.center().y()), "click", "1" }), 0);
    EXPECT_TRUE(waitUntil([&] { return clickCount(readLog()) == 1; }, 10000))
        << "a press on the panel was not recorded";
    // So is a key typed there: the capture hears keys, and the menu's are left out.
    ASSERT_EQ(xdotool({ "key", "x" }), 0);
    EXPECT_TRUE(waitUntil([&] { return keyCount(readLog()) == 1; }, 10000))
        << "a key on the panel was not recorded: " << readLog().toStdString();

    for (int round = 0; round < 2; ++round) {
        openHostMenu(icon, hostPid);
        if (HasFatalFailure())
            return;
        if (round == 0) {
            ASSERT_EQ(xdotool({ "key", "Escape" }), 0);
            ASSERT_TRUE(waitUntil([&] { return !hostMenuShows(hostPid); }, 10000))
                << "Escape did not close the menu";
        } else {
            // The host's menu mirrors Tandrel's; its arrow keys pass over what cannot be chosen.
            int downs = 1;
            bool found = false;
            for (const QAction *action : shell.trayMenu()->actions()) {
                if (action->text() == QStringLiteral("Stop")) {
                    found = true;
                    break;
                }
                downs += !action->isSeparator() && action->isEnabled() && action->isVisible();
            }
            ASSERT_TRUE(found) << "the menu has no Stop";
            for (int i = 0; i < downs; ++i)
                ASSERT_EQ(xdotool({ "key", "Down" }), 0);
            ASSERT_EQ(xdotool({ "key", "Return" }), 0);
        }
    }
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000))
        << "Stop in the host's menu did not end the capture";

    const QByteArray log = readLog();
    EXPECT_TRUE(log.contains("\"stop\"")) << log.toStdString();
    EXPECT_EQ(clickCount(log), 1) << log.toStdString();
    EXPECT_EQ(keyCount(log), 1) << "a key in the tray menu was recorded: " << log.toStdString();
    for (const QByteArray &line : log.split('\n'))
        EXPECT_FALSE(line.contains("keyboardGrab")) << line.toStdString();
    for (const QString &text : sayings.said)
        EXPECT_FALSE(text.contains(QStringLiteral("another program"))) << text.toStdString();
}

namespace {

// A GTK 3 window with a right-click menu of its own. Prints "ITEM <name> x y w
// h" (on the screen) for each item whenever the menu shows, "SELECT <name>"
// when the pointer or the keys come onto an item, "CHOSEN <name>" when one is chosen.
const char *gtkWindowWithItsOwnMenu = R"(
import gi
gi.require_version('Gtk', '3.0')
from gi.repository import Gtk, GLib
window = Gtk.Window(title='Own menu')
window.set_default_size(400, 300)
window.move(200, 150)
menu = Gtk.Menu()
for name in ('Alpha', 'Bravo', 'Charlie'):
    item = Gtk.MenuItem(label=name)
    item.connect('activate', lambda i, n=name: print('CHOSEN', n, flush=True))
    item.connect('select', lambda i, n=name: print('SELECT', n, flush=True))
    menu.append(item)
menu.show_all()
menu.attach_to_widget(window, None)
def report():
    top = menu.get_toplevel()
    origin = top.get_window().get_origin()
    for item in menu.get_children():
        x, y = item.translate_coordinates(top, 0, 0)
        a = item.get_allocation()
        print('ITEM', item.get_label(), origin[-2] + x, origin[-1] + y, a.width, a.height, flush=True)
    return False
# Each time the menu shows, once its first frame is painted its items have their places: reported then.
def mapped(top, *_):
    clock = top.get_frame_clock()
    handler = []
    def painted(*_):
        clock.disconnect(handler[0])
        report()
    handler.append(clock.connect('after-paint', painted))
    return False
menu.get_toplevel().connect('map-event', mapped)
def pressed(widget, event):
    if event.button != 3:
        return False
    menu.popup_at_pointer(event)
    return True
window.connect('button-press-event', pressed)
window.connect('destroy', Gtk.main_quit)
window.show_all()
Gtk.main()
)";

// The GTK window's process and what it said, ended by its pid.
class GtkWindowWithItsOwnMenu
{
public:
    bool start()
    {
        // clock: the inline GTK program above shows its window and menu and waits to be ended
        m_process.start(
            QStringLiteral("/usr/bin/python3"), { "-c", QString::fromLatin1(gtkWindowWithItsOwnMenu) });
        if (!m_process.waitForStarted(10000))
            return false;
        return waitUntil(
            [&] {
                X11Windows x11;
                const auto windows = x11.windowsOf(m_process.processId(), QStringLiteral("Own menu"));
                if (windows.size() != 1 || !x11.isViewable(windows.first()))
                    return false;
                m_rect = x11.rectOnScreen(windows.first()).value_or(QRect());
                return m_rect.width() > 100;
            },
            30000);
    }
    ~GtkWindowWithItsOwnMenu() { endProcess(m_process); }
    QList<QByteArray> said(const QByteArray &word)
    {
        m_output += m_process.readAllStandardOutput();
        QList<QByteArray> lines;
        for (const QByteArray &line : m_output.split('\n')) {
            if (line.startsWith(word + ' '))
                lines << line.mid(word.size() + 1).trimmed();
        }
        return lines;
    }
    // A right-click in the window until its menu shows and holds the keys;
    // where each item is then.
    std::map<QByteArray, QRect> openMenu()
    {
        const qsizetype before = said("ITEM").size();
        std::map<QByteArray, QRect> items;
        if (xdotool({ "mousemove", number(m_rect.center().x()), number(m_rect.center().y()), "click", "3" })
            != 0)
            return items;
        if (!waitUntil([&] { return said("ITEM").size() >= before + 3 && keyboardHeld(); }, 10000))
            return items;
        for (const QByteArray &line : said("ITEM").mid(before)) {
            const QList<QByteArray> f = line.split(' ');
            if (f.size() == 5)
                items[f[0]] = QRect(f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt());
        }
        return items;
    }

private:
    QProcess m_process;
    QByteArray m_output;
    QRect m_rect;
};

} // namespace

// Under a StatusNotifierItem host, which says when it shows Tandrel's menu and
// never when it closed it: after Tandrel's menu was opened and closed, the
// keys and clicks in another program's own right-click menu are steps of the
// capture, as they are with no tray at all.
TEST(TrayMenuFromOwnWindowX11Test, AnotherProgramsMenuAfterTandrelsIsRecordedUnderAStatusNotifierHost)
{
    StatusNotifierPanel panel;
    ASSERT_TRUE(panel.start()) << "xfce4-panel's tray did not come up";
    GtkWindowWithItsOwnMenu gtk;
    ASSERT_TRUE(gtk.start()) << "the GTK window did not show";
    HostedTandrel hosted;
    ASSERT_NO_FATAL_FAILURE(hosted.recordWorkflow());
    TandrelShell &shell = hosted.tandrel.shell;
    CaptureCoordinator &coordinator = *shell.coordinator();
    const qint64 hostPid = hosted.hostPid;
    const QRect icon = hosted.icon;
    const Session session = hosted.session;
    const auto readLog = [&] { return eventsOf(session); };

    // Tandrel's menu, drawn by the host, opened and closed: none of it is a step.
    openHostMenu(icon, hostPid);
    if (HasFatalFailure())
        return;
    // An Escape the host's menu reads before it is filled in is lost: pressed
    // again while the menu shows, as a hand does.
    bool closed = false;
    for (int attempt = 0; attempt < 5 && !closed; ++attempt) {
        ASSERT_EQ(xdotool({ "key", "Escape" }), 0);
        closed = waitUntil([&] { return !keyboardHeld(); }, 2000);
    }
    ASSERT_TRUE(closed) << "Escape did not close the menu: the keyboard is still held; the host's menu "
                        << (hostMenuShows(hostPid) ? "shows" : "does not show");

    // The GTK window's menu, chosen from with the keys: a right-click and three keys.
    ASSERT_FALSE(gtk.openMenu().empty()) << "a right-click in the GTK window showed no menu";
    for (const char *key : { "Down", "Down", "Return" })
        ASSERT_EQ(xdotool({ "key", key }), 0);
    ASSERT_TRUE(waitUntil([&] { return gtk.said("CHOSEN").size() == 1; }, 10000))
        << "the keys did not choose in the GTK window's menu";
    EXPECT_TRUE(waitUntil([&] { return keyCount(readLog()) == 3; }, 10000))
        << "the keys in the GTK window's menu were not recorded: " << readLog().toStdString();

    // And with the pointer: a right-click and a click on Bravo.
    const auto items = gtk.openMenu();
    ASSERT_EQ(items.count("Bravo"), 1u) << "a right-click in the GTK window showed no menu";
    const QRect bravo = items.at("Bravo");
    // A motion the menu reads before it follows the pointer is lost: the
    // pointer moves within the item again until the menu follows.
    bool reached = false;
    for (int attempt = 0; attempt < 10 && !reached; ++attempt) {
        const qsizetype selected = gtk.said("SELECT").size();
        ASSERT_EQ(xdotool({ "mousemove", number(bravo.center().x() + (attempt % 2 ? 2 : -2)),
                      number(bravo.center().y()) }),
            0);
        reached = waitUntil(
            [&] {
                const auto lines = gtk.said("SELECT");
                return lines.size() > selected && lines.last() == "Bravo";
            },
            2000);
    }
    ASSERT_TRUE(reached) << "the pointer over Bravo did not reach the GTK window's menu";
    ASSERT_EQ(xdotool({ "click", "1" }), 0);
    ASSERT_TRUE(waitUntil([&] { return gtk.said("CHOSEN").size() == 2; }, 10000))
        << "the click did not choose in the GTK window's menu";
    EXPECT_TRUE(waitUntil([&] { return clickCount(readLog()) == 3; }, 10000))
        << "the click in the GTK window's menu was not recorded: " << readLog().toStdString();

    shell.trayMenu()->actionTitled(QStringLiteral("Stop"))->trigger();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 120000));
    const QByteArray log = readLog();
    EXPECT_TRUE(log.contains("\"stop\"")) << log.toStdString();
    EXPECT_EQ(keyCount(log), 3) << log.toStdString();
    EXPECT_EQ(clickCount(log), 3) << log.toStdString();
}
