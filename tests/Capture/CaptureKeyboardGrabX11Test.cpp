#include "Support/AccessibleElementLocator.h"
#include "Support/AccessibleTree.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/DesktopInputSources.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/ProcessEnd.h"
#include "Support/TempLibrary.h"

#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using namespace tandrel::test;

namespace {

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

QList<QJsonObject> keyEventsOf(const Session &session)
{
    QList<QJsonObject> keys;
    QFile log(session.eventsPath());
    if (!log.open(QIODevice::ReadOnly))
        return keys;
    for (const QByteArray &line : log.readAll().split('\n')) {
        const QJsonObject event = QJsonDocument::fromJson(line).object();
        if (event.value("kind").toString() == QStringLiteral("key"))
            keys.append(event);
    }
    return keys;
}

// A passphrase prompt as screen lockers and agents draw it: a window the
// window manager never sees, which takes the keyboard by a global grab instead
// of the focus. Says "grabbed" once it holds the keyboard.
const char *const grabbingPrompt = R"(
import tkinter as tk
r = tk.Tk()
r.overrideredirect(True)
r.geometry('320x40+420+600')
e = tk.Entry(r, show='*')
e.pack(fill='both', expand=True)
r.update()
e.focus_force()
def grab():
    try:
        r.grab_set_global()
    except tk.TclError:
        r.after(50, grab)  # clock: Tk has no word for a grab let go; it tries again until it holds one
        return
    print('grabbed', flush=True)
r.after(0, grab)
r.mainloop()
)";

struct ChildProcess
{
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();

    ~ChildProcess()
    {
        if (process->state() != QProcess::NotRunning) {
            endProcess(*process);
        }
    }
};

enum class Underneath { accessibleField, bareDesktop };

struct GrabCase
{
    const char *what;
    Underneath underneath;
};

void PrintTo(const GrabCase &c, std::ostream *out)
{
    *out << c.what;
}

class CaptureKeyboardGrabX11Test : public ::testing::TestWithParam<GrabCase>
{
};

// Keys typed into a prompt that grabs the keyboard never reach the log by
// name, whatever window is active below it; an ordinary accessible field
// still records its keys.
TEST_P(CaptureKeyboardGrabX11Test, KeysTypedIntoAGrabbingPromptAreNeverLogged)
{
    const GrabCase &c = GetParam();
    TempLibrary library;
    ChildProcess notes;
    std::optional<std::pair<QString, QString>> field;
    if (c.underneath == Underneath::accessibleField) {
        notes.process->start(
            QStringLiteral("zenity"), { "--entry", "--title=Notes", "--text=Notes", "--width=360" });
        ASSERT_TRUE(notes.process->waitForStarted(10000));
        field = locateAccessible(notes.process->processId(), QStringLiteral("text"));
        ASSERT_TRUE(field);
    }

    CaptureFakes fakes;
    CaptureSources sources = withDesktopInput(fakes);
    CaptureCoordinator coordinator(std::move(sources));
    QStringList notices;
    QObject::connect(&coordinator, &CaptureCoordinator::captureNoticeChanged, &coordinator,
        [&] { notices << coordinator.captureNotice(); });
    coordinator.start(RecordingTarget::standalone());
    ASSERT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
    const Session session = *coordinator.currentSession();
    // Press until the listener reports (it may need a moment after starting):
    // clicks into the field, or modifier-free keys on the desktop that the
    // test then leaves out.
    const auto clicks = [&] {
        QFile log(session.eventsPath());
        return log.open(QIODevice::ReadOnly) ? log.readAll().count("\"kind\":\"click\"") : 0;
    };
    const auto pointAt = field ? *field : std::pair<QString, QString> { "5", "5" };
    ASSERT_TRUE(waitUntil(
        [&] {
            xdotool({ "mousemove", pointAt.first, pointAt.second, "click", "1" });
            return waitUntil([&] { return clicks() > 0; }, 1000);
        },
        30000));
    // Typed once the dialog has moved its focus into its field.
    if (field) {
        ASSERT_TRUE(waitUntil(
            [&] {
                return focusedAt(
                    notes.process->processId(), QPoint(field->first.toInt(), field->second.toInt()));
            },
            30000));
    }
    // Before the prompt: typed into the field (recorded), or on the bare desktop.
    ASSERT_EQ(xdotool({ "type", "--delay", "60", "ab" }), 0);
    ASSERT_TRUE(waitUntil([&] { return keyEventsOf(session).size() >= 2; }, 30000));

    ChildProcess prompt;
    prompt.process->start(QStringLiteral("python3"), { "-c", QString::fromLatin1(grabbingPrompt) });
    ASSERT_TRUE(prompt.process->waitForStarted(10000));
    ASSERT_TRUE(waitUntil([&] { return prompt.process->readAllStandardOutput().contains("grabbed"); }, 20000))
        << prompt.process->readAllStandardError().toStdString();
    ASSERT_EQ(xdotool({ "type", "--delay", "60", "Zq7" }), 0);
    ASSERT_TRUE(waitUntil([&] { return keyEventsOf(session).size() >= 5; }, 30000));

    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }));

    const QList<QJsonObject> keys = keyEventsOf(session);
    ASSERT_EQ(keys.size(), 5);
    QStringList before;
    for (int i = 0; i < 2; ++i)
        before << keys[i].value("key").toString();
    if (c.underneath == Underneath::accessibleField) {
        EXPECT_EQ(before, (QStringList { "A", "B" }));
    } else {
        // Nothing readable has the focus (at most the window manager's own
        // unnamed focus window): nothing tells where the keys went.
        EXPECT_EQ(before, (QStringList { "[REDACTED]", "[REDACTED]" }));
        const QString reason = keys[0].value("meta").toObject().value("redaction").toString();
        EXPECT_TRUE(reason == QStringLiteral("unknownFocus") || reason == QStringLiteral("noAccessibility"))
            << QJsonDocument(keys[0]).toJson().toStdString();
    }
    for (int i = 2; i < 5; ++i) {
        const QJsonObject &key = keys[i];
        EXPECT_EQ(key.value("key").toString(), QStringLiteral("[REDACTED]"))
            << QJsonDocument(key).toJson().toStdString();
        EXPECT_EQ(key.value("meta").toObject().value("redaction").toString(), QStringLiteral("keyboardGrab"));
        // The field below did not receive these keys: it is not named as if it had.
        EXPECT_FALSE(key.contains("ax")) << QJsonDocument(key).toJson().toStdString();
    }
    EXPECT_TRUE(notices.contains(QStringLiteral("keys hidden: another program holds the keyboard")))
        << notices.join('\n').toStdString();

    // No file of the session names a typed key of the prompt.
    QDirIterator files(session.folder, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        for (const char *typed : { "\"key\":\"Shift+Z\"", "\"key\":\"Z\"", "\"key\":\"Q\"", "\"key\":\"7\"" })
            EXPECT_FALSE(content.contains(typed)) << file.fileName().toStdString() << " names " << typed;
    }
}

INSTANTIATE_TEST_SUITE_P(Underneath, CaptureKeyboardGrabX11Test,
    ::testing::Values(GrabCase { "over an accessible text field", Underneath::accessibleField },
        GrabCase { "over the bare desktop", Underneath::bareDesktop }),
    [](const ::testing::TestParamInfo<GrabCase> &info) {
        return info.param.underneath == Underneath::accessibleField ? std::string("AccessibleField")
                                                                    : std::string("BareDesktop");
    });

} // namespace
