#include "Platform/Redactor.h"
#include "Platform/X11EventTap.h"
#include "Platform/X11FocusInspector.h"
#include "Platform/X11FocusTracker.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LoginWindowProcess.h"
#include "Support/ProcessEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <glib.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>
#include <vector>

namespace {

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

using tandrel::test::stillTrueAfter;
using tandrel::test::waitUntil;

using LoginWindow = tandrel::test::LoginWindowProcess;

void clickAt(const std::pair<QString, QString> &point)
{
    xdotool({ QStringLiteral("mousemove"), point.first, point.second, QStringLiteral("click"),
        QStringLiteral("1") });
}

// What the tracker has followed from focus events, without asking anyone.
FocusSnapshot followed()
{
    X11FocusTracker &tracker = X11FocusTracker::shared();
    tracker.ensureStarted();
    return tracker.cachedSnapshot();
}

bool focusIsSecure(X11FocusInspector &inspector, bool secure)
{
    const FocusSnapshot snapshot = inspector.snapshot();
    return snapshot.ax && snapshot.ax->isSecure == secure
        && snapshot.window == QStringLiteral("Tandrel Test Login");
}

TEST(FocusSnapshotX11Test, PasswordFieldOfAnotherApplicationIsSecureAndKeysAreRedacted)
{
    LoginWindow login;
    ASSERT_TRUE(login.start());
    X11FocusInspector inspector;
    ASSERT_EQ(inspector.unavailableReason(), QString());

    clickAt(login.passwordField);
    ASSERT_TRUE(waitUntil([&] { return focusIsSecure(inspector, true); }));
    const FocusSnapshot secure = inspector.snapshot();
    EXPECT_EQ(secure.ax->role, QStringLiteral("password text"));
    EXPECT_EQ(secure.ax->label, QStringLiteral("Password"));
    EXPECT_TRUE(secure.shouldRedactKeys);
    ASSERT_TRUE(secure.app);
    EXPECT_FALSE(secure.app->isEmpty());

    X11EventTap tap(&X11FocusInspector::snapshotAtEvent);
    std::vector<CapturedInput> inputs;
    QObject context;
    QObject::connect(&tap, &InputEventSource::inputCaptured, &context,
        [&](const CapturedInput &input) { inputs.push_back(input); });
    ASSERT_TRUE(tap.start());
    ASSERT_TRUE(waitUntil([] { return followed().shouldRedactKeys; }));
    xdotool({ QStringLiteral("type"), QStringLiteral("hunter2") });
    ASSERT_TRUE(waitUntil([&] { return inputs.size() >= 7; }));
    for (const auto &input : inputs)
        EXPECT_EQ(Redactor::loggedKeyName(input, inspector.snapshot()), Redactor::marker);

    clickAt(login.userField);
    ASSERT_TRUE(waitUntil([&] { return focusIsSecure(inspector, false); }));
    const FocusSnapshot open = inspector.snapshot();
    EXPECT_EQ(open.ax->role, QStringLiteral("text"));
    EXPECT_EQ(open.ax->label, QStringLiteral("User name"));
    EXPECT_FALSE(open.shouldRedactKeys);

    inputs.clear();
    ASSERT_TRUE(waitUntil([] { return !followed().shouldRedactKeys; }));
    xdotool({ QStringLiteral("type"), QStringLiteral("bob") });
    std::vector<QString> names;
    ASSERT_TRUE(waitUntil([&] {
        names.clear();
        for (const auto &input : inputs) {
            if (input.kind == CapturedInput::Kind::key)
                names.push_back(Redactor::loggedKeyName(input, inspector.snapshot()));
        }
        return names.size() >= 3;
    }));
    EXPECT_EQ(names, (std::vector<QString> { "B", "O", "B" }));
}

TEST(FocusSnapshotX11Test, KeysTypedIntoThePasswordFieldStayRedactedWhenHandledAfterFocusMoved)
{
    LoginWindow login;
    ASSERT_TRUE(login.start());
    X11FocusInspector inspector;
    clickAt(login.passwordField);
    ASSERT_TRUE(waitUntil([&] { return focusIsSecure(inspector, true); }));

    X11EventTap tap(&X11FocusInspector::snapshotAtEvent);
    std::vector<CapturedInput> inputs;
    QObject context;
    QObject::connect(&tap, &InputEventSource::inputCaptured, &context,
        [&](const CapturedInput &input) { inputs.push_back(input); });
    ASSERT_TRUE(tap.start());
    ASSERT_TRUE(waitUntil([] { return followed().shouldRedactKeys; }));

    // The main thread is busy (no events processed) while the user types the
    // password and moves on to the next field.
    xdotool({ QStringLiteral("type"), QStringLiteral("pw") });
    clickAt(login.userField);
    QDeadlineTimer deadline(15000);
    while (followed().shouldRedactKeys && !deadline.hasExpired())
        QThread::msleep(20); // clock: between looks, under the deadline; the event loop must not run
    ASSERT_FALSE(followed().shouldRedactKeys);
    EXPECT_TRUE(inputs.empty());

    ASSERT_TRUE(waitUntil([&] { return inputs.size() >= 3; }));
    const FocusSnapshot atHandling = inspector.snapshot();
    EXPECT_FALSE(atHandling.shouldRedactKeys);
    EXPECT_EQ(Redactor::loggedKeyName(inputs[0], atHandling), Redactor::marker);
    EXPECT_EQ(Redactor::loggedKeyName(inputs[1], atHandling), Redactor::marker);
    EXPECT_EQ(inputs[2].kind, CapturedInput::Kind::click);
}

TEST(FocusSnapshotX11Test, KeysTypedRightAfterClickingIntoThePasswordFieldAreRedacted)
{
    LoginWindow login;
    ASSERT_TRUE(login.start({}, 150));
    X11FocusInspector inspector;
    clickAt(login.userField);
    ASSERT_TRUE(waitUntil([&] { return focusIsSecure(inspector, false); }));
    ASSERT_TRUE(waitUntil([] { return !followed().shouldRedactKeys; }));

    X11EventTap tap(&X11FocusInspector::snapshotAtEvent);
    std::vector<CapturedInput> inputs;
    QObject context;
    QObject::connect(&tap, &InputEventSource::inputCaptured, &context,
        [&](const CapturedInput &input) { inputs.push_back(input); });
    ASSERT_TRUE(tap.start());
    // The keys are read while the application is still busy with the click, so
    // no focus event for the password field can have arrived yet.
    xdotool({ QStringLiteral("mousemove"), login.passwordField.first, login.passwordField.second,
        QStringLiteral("click"), QStringLiteral("1"), QStringLiteral("type"), QStringLiteral("xyz") });
    ASSERT_TRUE(waitUntil([&] { return inputs.size() >= 4; }));
    EXPECT_EQ(inputs[0].kind, CapturedInput::Kind::click);
    for (size_t i = 1; i < inputs.size(); ++i) {
        ASSERT_TRUE(inputs[i].focusAtEvent);
        EXPECT_TRUE(inputs[i].focusAtEvent->shouldRedactKeys) << "key " << i;
    }
}

TEST(FocusSnapshotX11Test, ListedApplicationThatAnswersLateRedactsKeys)
{
    LoginWindow login;
    ASSERT_TRUE(login.start(QStringLiteral("slack")));
    X11FocusInspector inspector;
    clickAt(login.userField);
    ASSERT_TRUE(waitUntil([&] { return focusIsSecure(inspector, false); }));
    ASSERT_TRUE(waitUntil([&] { return !inspector.snapshot().shouldRedactKeys; }));

    ASSERT_TRUE(login.freeze());
    const FocusSnapshot late = inspector.snapshot();
    EXPECT_TRUE(late.shouldRedactKeys);
    EXPECT_FALSE(late.ax.has_value() && !late.ax->isSecure);
}

TEST(FocusSnapshotX11Test, ListedApplicationWithoutAccessibilityRedactsKeys)
{
    // xmessage exposes nothing on the accessibility bus; as "slack" it is a listed application.
    QProcess slack;
    slack.start(QStringLiteral("xmessage"), { "-name", "slack", "-geometry", "+600+600", "hello" });
    ASSERT_TRUE(slack.waitForStarted(10000));
    QProcess other;
    other.start(QStringLiteral("xmessage"), { "-name", "notes", "-geometry", "+50+600", "hello" });
    ASSERT_TRUE(other.waitForStarted(10000));
    const auto windowOf = [](const QString &name) {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { "search", "--classname", name });
        if (!search.waitForFinished(10000))
            return QString();
        return QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
    };
    QString slackWindow, otherWindow;
    ASSERT_TRUE(waitUntil([&] { return !(slackWindow = windowOf("slack")).isEmpty(); }));
    ASSERT_TRUE(waitUntil([&] { return !(otherWindow = windowOf("notes")).isEmpty(); }));

    X11FocusInspector inspector;
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), slackWindow });
    ASSERT_TRUE(waitUntil([&] { return inspector.snapshot().app == QStringLiteral("Xmessage"); }));
    ASSERT_TRUE(waitUntil([] { return followed().shouldRedactKeys; }));
    const FocusSnapshot listed = inspector.snapshot();
    EXPECT_FALSE(listed.ax);
    EXPECT_TRUE(listed.shouldRedactKeys);

    // An application that is not listed but not on the bus either hides its keys too.
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), otherWindow });
    ASSERT_TRUE(waitUntil([&] { return inspector.snapshot().applicationInaccessible; }));
    EXPECT_EQ(inspector.snapshot().app, QStringLiteral("Xmessage"));
    EXPECT_TRUE(inspector.snapshot().shouldRedactKeys);
    EXPECT_TRUE(followed().shouldRedactKeys);

    tandrel::test::endProcess(slack);
    tandrel::test::endProcess(other);
}

// The sockets that the GUI thread's GLib context (Qt's event loop) waits on,
// found by running one iteration of it by hand.
std::set<int> socketsOfTheGuiThreadLoop()
{
    std::set<int> sockets;
    GMainContext *context = g_main_context_default();
    // clock: takes the context without blocking: it fails at once when owned
    if (!g_main_context_acquire(context))
        return sockets;
    gint priority = 0;
    g_main_context_prepare(context, &priority);
    std::vector<GPollFD> polled(1024);
    gint timeout = 0;
    const gint count = std::min<gint>(
        g_main_context_query(context, priority, &timeout, polled.data(), gint(polled.size())),
        gint(polled.size()));
    for (gint i = 0; i < count; ++i) {
        struct stat facts
        {
        };
        if (fstat(polled[i].fd, &facts) == 0 && S_ISSOCK(facts.st_mode))
            sockets.insert(polled[i].fd);
    }
    g_main_context_check(context, priority, polled.data(), count);
    g_main_context_dispatch(context);
    g_main_context_release(context);
    return sockets;
}

// A GTK application answers the accessibility bus over a private connection
// of its own. The focus reader's thread must serve it: were the GUI thread to
// wait on it too, both would read the same connection, and libdbus aborts the
// program (seen when a GTK window took the focus during a capture).
TEST(FocusSnapshotX11Test, AGtkApplicationsPrivateConnectionIsNotServedByTheGuiThread)
{
    X11FocusTracker &tracker = X11FocusTracker::shared();
    ASSERT_TRUE(tracker.ensureStarted());
    const std::set<int> before = socketsOfTheGuiThreadLoop();

    QProcess form;
    form.start(QStringLiteral("zenity"), { "--forms", "--title=Order form", "--add-entry=Name" });
    ASSERT_TRUE(form.waitForStarted(10000));
    QString window;
    ASSERT_TRUE(waitUntil([&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--name", "Order form" });
        if (!search.waitForFinished(10000))
            return false;
        window = QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
        return !window.isEmpty();
    }));
    xdotool({ QStringLiteral("windowactivate"), QStringLiteral("--sync"), window });
    ASSERT_TRUE(waitUntil([] {
        const FocusSnapshot snapshot = followed();
        return snapshot.app == QStringLiteral("Zenity") && snapshot.ax.has_value();
    }));
    xdotool({ QStringLiteral("type"), QStringLiteral("Ada") });

    // Replies from the application arrive a moment later: no socket of it joins the loop meanwhile.
    std::set<int> added;
    EXPECT_TRUE(stillTrueAfter(3000, [&] {
        for (int socket : socketsOfTheGuiThreadLoop()) {
            if (!before.count(socket))
                added.insert(socket);
        }
        return added.empty();
    })) << added.size() << " new socket(s) on the GUI thread's loop";
    tandrel::test::endProcess(form);
}

} // namespace
