#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/DesktopInputSources.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LoginWindowProcess.h"
#include "Support/ProcessEnd.h"
#include "Support/TempLibrary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tandrel::test;

namespace {

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

QList<QJsonObject> eventsOf(const Session &session)
{
    QList<QJsonObject> events;
    QFile log(session.eventsPath());
    if (!log.open(QIODevice::ReadOnly))
        return events;
    for (const QByteArray &line : log.readAll().split('\n')) {
        if (!line.isEmpty())
            events.append(QJsonDocument::fromJson(line).object());
    }
    return events;
}

// The running app's road for keys: real presses into another application's
// user-name and password fields, then a switch to a third application, end up
// in events.jsonl with the password's keys hidden and the switch logged.
TEST(InputCaptureEndToEndX11Test, PasswordKeysAreRedactedInTheEventLogAndSwitchesAreLogged)
{
    TempLibrary library;
    // The third application is up before the login window comes to the front.
    QProcess other;
    other.start(QStringLiteral("xmessage"), { "-name", "notes", "-geometry", "+700+600", "notes" });
    ASSERT_TRUE(other.waitForStarted(10000));
    QString notes;
    ASSERT_TRUE(waitUntil([&] {
        QProcess search;
        search.start(QStringLiteral("xdotool"), { "search", "--onlyvisible", "--classname", "notes" });
        if (!search.waitForFinished(10000))
            return false;
        notes = QString::fromLatin1(search.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts).value(0);
        return !notes.isEmpty();
    }));
    LoginWindowProcess login;
    ASSERT_TRUE(login.start());

    CaptureFakes fakes;
    CaptureSources sources = withDesktopInput(fakes);
    CaptureCoordinator coordinator(std::move(sources));
    coordinator.start(RecordingTarget::standalone());
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();

    const auto clickAt = [](const std::pair<QString, QString> &point) {
        return xdotool({ "mousemove", point.first, point.second, "click", "1" });
    };
    // Until the user-name field reports focus, keys could not be attributed to it.
    ASSERT_TRUE(waitUntil(
        [&] {
            clickAt(login.userField);
            return waitUntil(
                [&] {
                    return coordinator.lastEventDescription()
                        == QStringLiteral("click User name in ")
                        + coordinator.lastApp().value_or(QStringLiteral("?"));
                },
                1000);
        },
        30000));
    ASSERT_EQ(xdotool({ "type", "bob" }), 0);
    // All three logged before the focus moves on (a later stamp may only hide more, never less).
    const auto keyCount = [&] {
        int count = 0;
        for (const QJsonObject &event : eventsOf(session))
            count += event.value("kind").toString() == QStringLiteral("key");
        return count;
    };
    ASSERT_TRUE(waitUntil([&] { return keyCount() >= 3; }));

    ASSERT_EQ(clickAt(login.passwordField), 0);
    ASSERT_EQ(xdotool({ "type", "secret" }), 0);
    ASSERT_TRUE(waitUntil([&] {
        return eventsOf(session).count() >= 1 + 1 + 3 + 1 + 6; // start, clicks, keys
    }));

    ASSERT_EQ(xdotool({ "windowactivate", "--sync", notes }), 0);
    ASSERT_TRUE(waitUntil(
        [&] { return coordinator.lastEventDescription() == QStringLiteral("switched to Xmessage"); }));

    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }));
    endProcess(other);

    QStringList keys;
    int secureKeys = 0;
    bool switched = false;
    for (const QJsonObject &event : eventsOf(session)) {
        const QString kind = event.value("kind").toString();
        if (kind == QStringLiteral("key")) {
            keys << event.value("key").toString();
            const QJsonObject ax = event.value("ax").toObject();
            if (ax.value("isSecure").toBool()) {
                ++secureKeys;
                EXPECT_EQ(event.value("key").toString(), QStringLiteral("[REDACTED]"));
                EXPECT_EQ(ax.value("label").toString(), QStringLiteral("Password"));
            }
            EXPECT_EQ(event.value("window").toString(), QString::fromLatin1(LoginWindowProcess::title));
        }
        if (kind == QStringLiteral("app_switch")
            && event.value("app").toString() == QStringLiteral("Xmessage"))
            switched = true;
    }
    EXPECT_EQ(keys,
        (QStringList { "B", "O", "B", "[REDACTED]", "[REDACTED]", "[REDACTED]", "[REDACTED]", "[REDACTED]",
            "[REDACTED]" }));
    EXPECT_EQ(secureKeys, 6);
    EXPECT_TRUE(switched);
}

} // namespace
