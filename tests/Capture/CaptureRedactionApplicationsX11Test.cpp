#include "Support/AccessibleElementLocator.h"
#include "Support/AccessibleTree.h"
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
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace tandrel::test;

namespace {

using Point = std::pair<QString, QString>;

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

enum class Application { qtAccessible, qtWithoutAccessibility, gtkDialog, terminal };

// One of the applications a Linux user types a password into, started by the
// test, with the screen centres of its fields and its button.
struct RunningForm
{
    LoginWindowProcess qtForm;
    std::unique_ptr<QProcess> process;
    Point userField;
    std::optional<Point> passwordField;
    std::optional<Point> button;

    qint64 pid() const { return process ? process->processId() : qtForm.process.processId(); }

    bool start(Application application)
    {
        switch (application) {
        case Application::qtAccessible:
        case Application::qtWithoutAccessibility:
            if (!qtForm.start({}, 0,
                    application == Application::qtAccessible ? LoginWindowProcess::Accessibility::on
                                                             : LoginWindowProcess::Accessibility::off))
                return false;
            userField = qtForm.userField;
            passwordField = qtForm.passwordField;
            button = qtForm.saveButton;
            return true;
        case Application::gtkDialog: {
            process = std::make_unique<QProcess>();
            process->start(QStringLiteral("zenity"),
                { "--forms", "--title=Tandrel Test Form", "--text=Sign in", "--add-entry=User name",
                    "--add-password=Password" });
            if (!process->waitForStarted(10000))
                return false;
            const auto user = locateAccessible(process->processId(), QStringLiteral("text"));
            passwordField = locateAccessible(process->processId(), QStringLiteral("password text"));
            button
                = locateAccessible(process->processId(), QStringLiteral("push button"), QStringLiteral("OK"));
            if (!user || !passwordField || !button)
                return false;
            userField = *user;
            return true;
        }
        case Application::terminal:
            process = std::make_unique<QProcess>();
            // clock: a terminal left open until the test ends it; its window is the state waited for
            process->start(QStringLiteral("xterm"),
                { "-geometry", "60x10+100+100", "-title", "Tandrel Test Terminal", "-e", "sh", "-c",
                    "cat >/dev/null" });
            if (!process->waitForStarted(10000))
                return false;
            userField = { QStringLiteral("250"), QStringLiteral("160") };
            // A terminal has no fields: whatever is typed there may be a password.
            return waitUntil([] {
                QProcess search;
                search.start(QStringLiteral("xdotool"),
                    { "search", "--onlyvisible", "--name", "Tandrel Test Terminal" });
                if (!search.waitForFinished(10000))
                    return false;
                return !search.readAllStandardOutput().trimmed().isEmpty();
            });
        }
        return false;
    }

    ~RunningForm()
    {
        if (process) {
            endProcess(*process);
        }
    }
};

struct ApplicationCase
{
    const char *what;
    Application application;
    bool onAccessibilityBus;
    const char *buttonLabel;
};

void PrintTo(const ApplicationCase &c, std::ostream *out)
{
    *out << c.what;
}

class CaptureRedactionApplicationsX11Test : public ::testing::TestWithParam<ApplicationCase>
{
};

// A user name, a password and a button press in a real application: what
// events.jsonl keeps of them depends on whether the application can be read.
TEST_P(CaptureRedactionApplicationsX11Test, PasswordsStayHiddenAndClicksNameTheirTarget)
{
    const ApplicationCase &c = GetParam();
    TempLibrary library;
    RunningForm form;
    ASSERT_TRUE(form.start(c.application)) << c.what;

    CaptureFakes fakes;
    CaptureSources sources = withDesktopInput(fakes);
    CaptureCoordinator coordinator(std::move(sources));
    QStringList statusLines;
    QObject::connect(&coordinator, &CaptureCoordinator::lastEventDescriptionChanged, &coordinator,
        [&] { statusLines << coordinator.lastEventDescription(); });
    coordinator.start(RecordingTarget::standalone());
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();

    const auto countOf = [&](const QString &kind) {
        int count = 0;
        for (const QJsonObject &event : eventsOf(session))
            count += event.value("kind").toString() == kind;
        return count;
    };
    // Press until the listener reports (it may need a moment after starting).
    ASSERT_TRUE(waitUntil(
        [&] {
            xdotool({ "mousemove", form.userField.first, form.userField.second, "click", "1" });
            return waitUntil([&] { return countOf(QStringLiteral("click")) > 0; }, 1000);
        },
        30000));
    // Typed once the application has moved its focus into the field it was
    // clicked in (off the bus every key is hidden, whatever holds the focus).
    const auto focusMovedTo = [&](const Point &field) {
        return !c.onAccessibilityBus
            || waitUntil(
                [&] { return focusedAt(form.pid(), QPoint(field.first.toInt(), field.second.toInt())); },
                30000);
    };
    ASSERT_TRUE(focusMovedTo(form.userField)) << c.what;
    ASSERT_EQ(xdotool({ "type", "--delay", "40", "bob" }), 0);
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("key")) >= 3; }));
    if (form.passwordField) {
        ASSERT_EQ(
            xdotool({ "mousemove", form.passwordField->first, form.passwordField->second, "click", "1" }), 0);
        ASSERT_TRUE(focusMovedTo(*form.passwordField)) << c.what;
    }
    ASSERT_EQ(xdotool({ "type", "--delay", "40", "secret" }), 0);
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("key")) >= 9; }));
    if (form.button) {
        // Held briefly, as a person presses: the application acts on the release.
        ASSERT_EQ(xdotool({ "mousemove", form.button->first, form.button->second, "mousedown", "1" }), 0);
        QThread::msleep(150); // clock: a press held as long as a person holds it
        ASSERT_EQ(xdotool({ "mouseup", "1" }), 0);
    }
    const int clicks = 1 + int(form.passwordField.has_value()) + int(form.button.has_value());
    ASSERT_TRUE(waitUntil([&] { return countOf(QStringLiteral("click")) >= clicks; }));

    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }));

    QStringList keys;
    std::optional<QJsonObject> buttonClick;
    QString app;
    for (const QJsonObject &event : eventsOf(session)) {
        const QString kind = event.value("kind").toString();
        if (kind == QStringLiteral("key")) {
            keys << event.value("key").toString();
            app = event.value("app").toString();
        }
        if (kind == QStringLiteral("click") && form.button
            && event.value("x").toDouble() == form.button->first.toDouble()
            && event.value("y").toDouble() == form.button->second.toDouble())
            buttonClick = event;
    }
    ASSERT_EQ(keys.size(), 9) << keys.join(' ').toStdString();
    const QStringList userKeys = keys.mid(0, 3), passwordKeys = keys.mid(3);
    EXPECT_EQ(passwordKeys, QStringList(6, QStringLiteral("[REDACTED]"))) << c.what;
    if (c.onAccessibilityBus) {
        EXPECT_EQ(userKeys, (QStringList { "B", "O", "B" })) << c.what;
    } else {
        EXPECT_EQ(userKeys, QStringList(3, QStringLiteral("[REDACTED]"))) << c.what;
        EXPECT_EQ(statusLines.count(
                      QStringLiteral("keys hidden: ") + app + QStringLiteral(" exposes no accessibility")),
            1)
            << statusLines.join('\n').toStdString();
    }
    if (form.button) {
        ASSERT_TRUE(buttonClick) << c.what;
        if (c.onAccessibilityBus)
            EXPECT_EQ(buttonClick->value("ax").toObject().value("label").toString(),
                QString::fromLatin1(c.buttonLabel))
                << QJsonDocument(*buttonClick).toJson().toStdString();
        else
            EXPECT_FALSE(buttonClick->contains("ax")) << c.what;
    }
}

INSTANTIATE_TEST_SUITE_P(Applications, CaptureRedactionApplicationsX11Test,
    ::testing::Values(
        ApplicationCase { "Qt 6 form with accessibility", Application::qtAccessible, true, "Save" },
        ApplicationCase { "Qt 6 form off the bus", Application::qtWithoutAccessibility, false, "Save" },
        ApplicationCase { "GTK dialog", Application::gtkDialog, true, "OK" },
        ApplicationCase { "xterm", Application::terminal, false, "" }),
    [](const ::testing::TestParamInfo<ApplicationCase> &info) {
        switch (info.param.application) {
        case Application::qtAccessible:
            return std::string("QtAccessible");
        case Application::qtWithoutAccessibility:
            return std::string("QtWithoutAccessibility");
        case Application::gtkDialog:
            return std::string("GtkDialog");
        case Application::terminal:
            return std::string("XTerm");
        }
        return std::string();
    });

} // namespace
