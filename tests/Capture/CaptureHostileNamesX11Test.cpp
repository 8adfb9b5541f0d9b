#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/DesktopInputSources.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/LoginWindowProcess.h"
#include "Support/MarkdownStructure.h"
#include "Support/TempLibrary.h"

#include "Core/RecordFile.h"
#include "Documents/ProcessDocBuilder.h"
#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPDraftAssembly.h"
#include "Library/Event.h"

#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>

using namespace tandrel::test;

namespace {

// What a program on the desktop can call its window and its controls.
const QString hostileButtonName = QStringLiteral(
    "[Open docs](javascript:alert(1)) ![i](file:///etc/passwd) <img src=x onerror=alert(1)>");
const QString hostileWindowTitle = QStringLiteral("Docs\n## Injected heading [w](javascript:2)");

int xdotool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments);
}

// The same events with every outside name replaced by a plain word: the
// documents built from them are what the hostile ones must read like.
QList<Event> withPlainNames(QList<Event> events)
{
    const auto plain = [](std::optional<QString> &field) {
        if (!field)
            return;
        field->replace(hostileButtonName, QStringLiteral("Plain"));
        field->replace(hostileWindowTitle, QStringLiteral("Plain"));
    };
    for (Event &event : events) {
        plain(event.app);
        plain(event.window);
        if (event.ax)
            plain(event.ax->label);
    }
    return events;
}

class CaptureHostileNamesX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        login.windowTitle = hostileWindowTitle;
        login.saveButtonName = hostileButtonName;
        ASSERT_TRUE(login.start());
    }

    // One capture of the given kind in which the user clicks the window's
    // button; returns its session once the documents are written.
    Session captureClickOnTheButton(SessionKind kind)
    {
        CaptureFakes fakes;
        CaptureSources sources = withDesktopInput(fakes);
        CaptureCoordinator coordinator(std::move(sources));
        coordinator.startCaptureGeneric(kind, std::nullopt);
        // Nothing below has a session to work on: end the test here, not in a crash.
        if (!waitUntil([&] { return coordinator.isRecording(); }) || !coordinator.currentSession())
            throw std::runtime_error("the capture never started");
        const Session session = *coordinator.currentSession();
        // An SOP capture follows the click's line with its screenshot's: keep every line.
        QStringList described;
        QObject::connect(&coordinator, &CaptureCoordinator::lastEventDescriptionChanged, &coordinator,
            [&] { described << coordinator.lastEventDescription(); });
        const auto clicked = [&] {
            return std::any_of(described.cbegin(), described.cend(), [](const QString &line) {
                return line.startsWith(QStringLiteral("click ") + hostileButtonName);
            });
        };
        EXPECT_TRUE(waitUntil(
            [&] {
                xdotool({ "mousemove", login.saveButton.first, login.saveButton.second, "click", "1" });
                return waitUntil(clicked, 1000);
            },
            30000))
            << described.join(QLatin1Char('\n')).toStdString();
        coordinator.stop();
        EXPECT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }));
        return session;
    }

    // The captured events hold the names exactly as the program gave them.
    static QList<Event> capturedEvents(const Session &session)
    {
        const QList<Event> events = readEvents(session.eventsPath());
        bool named = false;
        for (const Event &event : events) {
            if (event.kind == Event::Kind::click && event.ax && event.ax->label == hostileButtonName
                && event.window && event.window->contains(hostileWindowTitle))
                named = true;
        }
        EXPECT_TRUE(named) << "the click did not carry the button's name and the window's title";
        return events;
    }

    static void expectSameStructure(const QString &document, const QString &baseline, const char *name)
    {
        for (const auto dialect : MarkdownStructure::dialects()) {
            EXPECT_EQ(MarkdownStructure::of(document, dialect).join(QLatin1Char('\n')).toStdString(),
                MarkdownStructure::of(baseline, dialect).join(QLatin1Char('\n')).toStdString())
                << name << ", " << MarkdownStructure::dialectName(dialect).toStdString() << "\n"
                << document.toStdString();
            const QString shown = MarkdownStructure::plainText(document, dialect);
            EXPECT_TRUE(shown.contains(hostileButtonName)) << name << "\n" << shown.toStdString();
            EXPECT_TRUE(shown.contains(QStringLiteral("Docs ## Injected heading [w](javascript:2)")))
                << name << "\n"
                << shown.toStdString();
        }
    }

    TempLibrary library;
    LoginWindowProcess login;
};

} // namespace

// An SOP capture over the real desktop: the button's accessible name and the
// window's title reach sop.md as text, and the document has the structure it
// would have with plain names.
TEST_F(CaptureHostileNamesX11Test, SopMdShowsTheNamesAsText)
{
    const Session session = captureClickOnTheButton(SessionKind::sop);
    const QList<Event> events = capturedEvents(session);
    const auto written = RecordFile::readUtf8(session.filePath(QStringLiteral("sop.md")));
    ASSERT_TRUE(written);
    const QString baseline = SOPDocBuilder::renderMarkdownUnchecked(
        SOPDocBuilder::detail::makeDraft(session, withPlainNames(events), {}));
    expectSameStructure(*written, baseline, "sop.md");
}

// A workflow capture: the same names reach process.md as text.
TEST_F(CaptureHostileNamesX11Test, ProcessMdShowsTheNamesAsText)
{
    const Session session = captureClickOnTheButton(SessionKind::workflow);
    const QList<Event> events = capturedEvents(session);
    const auto written = RecordFile::readUtf8(session.filePath(QStringLiteral("process.md")));
    ASSERT_TRUE(written);
    expectSameStructure(*written, ProcessDocBuilder::render(withPlainNames(events), session), "process.md");
}
