#include "Core/RecordFile.h"
#include "Core/Sha256.h"
#include "Documents/FeedbackReviewBriefBuilder.h"
#include "Documents/SOPDocBuilder.h"
#include "Documents/SOPEditorModel.h"
#include "Library/CompletedRecording.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Model/LibraryModel.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/PointerClick.h"
#include "Support/TempLibrary.h"
#include "Support/TempSettings.h"
#include "Support/WidgetFit.h"
#include "UI/Editors/CodeEditorView.h"
#include "UI/Editors/FeedbackDetailView.h"
#include "UI/Editors/ReviewBriefRequest.h"
#include "UI/Editors/ReviewBriefRequestSection.h"
#include "UI/Editors/SOPDetailView.h"
#include "UI/Editors/SOPEditForm.h"
#include "UI/Library/LibraryBrowser.h"
#include "UI/Library/LibraryDetailView.h"
#include "UI/Shell/CaptureMenu.h"
#include "UI/Shell/MainWindow.h"
#include "UI/Shell/RecordingCountdownOverlay.h"
#include "UI/Shell/TandrelShell.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>
#include <gtest/gtest.h>

// The review brief screen shown right after a capture follows request.md as
// the AI pass rewrites it, keeps edits that are open when it lands, and no
// save (of a brief or an SOP) replaces files changed on disk without asking.
namespace {

using namespace tandrel::test;

const QByteArray kAnswer = R"({"source":"llm","sessionType":"revision-feedback","items":[{"id":"R-1",)"
                           R"("tag":"review","confidence":"high","text":"X","stepIndex":1}]})";
const QString kAIAsk = QStringLiteral("R-1. [REVIEW \u00b7 high] X");

// A `claude` that answers once the test lets it: when a file named after the
// session it works in appears in the gate folder.
// clock: a shell has no wait for a file to appear: it looks between short naps, for at most a minute
const QByteArray kStandIn = R"sh(#!/bin/bash
cat > /dev/null
gate="$FAKE_CLAUDE_GATES/$(basename "$PWD")"
for i in $(seq 1 1200); do [ -e "$gate" ] && break; sleep 0.05; done
printf '%s' "$FAKE_CLAUDE_ANSWER"
)sh";

void xdotool(const QStringList &arguments)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), arguments), 0)
        << arguments.join(' ').toStdString();
}

// Scrolled into view first, as a user would.
void clickOn(QWidget *widget)
{
    EXPECT_TRUE(clickWithPointer(widget));
}

QString fileText(const QString &path)
{
    return QString::fromUtf8(RecordFile::read(path).value_or(QByteArray()));
}

QString sha(const QString &path)
{
    return Sha256::hexOf(RecordFile::read(path).value_or(QByteArray()));
}

// Answers a modal message box with the named button once it shows, noting its
// title and what the watched file held while it was open.
class DialogAnswerer
{
public:
    DialogAnswerer(QString button, QString watchedFile)
        : m_button(std::move(button))
        , m_watched(std::move(watchedFile))
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == m_button) {
                    titles << box->windowTitle();
                    fileWhileAsked << sha(m_watched);
                    button->click();
                    return;
                }
            }
        });
        m_timer.start(100);
    }

    QStringList titles;
    QStringList fileWhileAsked;

private:
    QString m_button;
    QString m_watched;
    QTimer m_timer;
};

// The application with the real review brief builder (and so the AI pass
// through the `claude` on the login shell's PATH) over fake capture sources.
struct ShellWithBriefs
{
    CaptureFakes fakes;
    TandrelShell shell { options(fakes) };
    LibraryBrowser *browser = LibraryBrowser::install(shell);

    static TandrelShell::Options options(CaptureFakes &fakes)
    {
        TandrelShell::Options options;
        options.startBrowserCompanion = false;
        options.makeCaptureSources = [&fakes] {
            CaptureSources sources = fakes.sources();
            sources.reviewBriefs = std::make_unique<FeedbackReviewBriefBuilder>();
            return sources;
        };
        return options;
    }
};

class BriefOnScreenIsOnDiskX11Test : public ::testing::Test
{
protected:
    void SetUp() override
    {
        qputenv("TANDREL_BYPASS_PERMISSIONS_GATE", "1");
        ASSERT_TRUE(m_home.isValid() && m_tools.isValid() && m_gates.isValid());
        QDir().mkpath(m_tools.filePath("bin"));
        QFile tool(m_tools.filePath("bin/claude"));
        ASSERT_TRUE(tool.open(QIODevice::WriteOnly));
        tool.write(kStandIn);
        tool.close();
        tool.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The login shell takes PATH from /etc/profile; the user's profile puts claude first.
        QFile profile(m_home.filePath(".profile"));
        ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
        profile.write("PATH=\"" + m_tools.filePath("bin").toUtf8() + ":$PATH\"\nexport PATH\n");
        profile.close();
        for (const char *name : { "HOME", "SHELL", "FAKE_CLAUDE_GATES", "FAKE_CLAUDE_ANSWER" })
            m_saved.emplace_back(
                name, qEnvironmentVariableIsSet(name) ? std::optional(qgetenv(name)) : std::nullopt);
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("SHELL", "/bin/bash");
        qputenv("FAKE_CLAUDE_GATES", m_gates.path().toUtf8());
        qputenv("FAKE_CLAUDE_ANSWER", kAnswer);
    }
    void TearDown() override
    {
        for (const auto &[name, value] : m_saved) {
            if (value)
                qputenv(name, *value);
            else
                qunsetenv(name);
        }
    }

    // A Design & Development Review from the tray menu, past its countdown,
    // stopped; the screen the application then shows.
    FeedbackDetailView *reviewCapture(ShellWithBriefs &app)
    {
        CaptureCoordinator &coordinator = *app.shell.coordinator();
        app.shell.trayMenu()->actionTitled(QStringLiteral("Design & Development Review"))->trigger();
        EXPECT_TRUE(waitUntil([&] { return app.shell.countdown()->isShowing(); }));
        xdotool({ QStringLiteral("key"), QStringLiteral("space") });
        EXPECT_TRUE(waitUntil([&] { return coordinator.isRecording(); }));
        coordinator.stop();
        EXPECT_TRUE(
            waitUntil([&] { return !coordinator.isRecording() && !coordinator.isStopping(); }, 30000));
        FeedbackDetailView *screen = nullptr;
        EXPECT_TRUE(waitUntil(
            [&] {
                screen = qobject_cast<FeedbackDetailView *>(app.browser->detail()->currentScreen());
                return screen && screen->isVisible() && screen->request()->isFileAvailable();
            },
            30000));
        // Back with the keyboard, so that its keys work without a click elsewhere first.
        EXPECT_TRUE(waitUntil([&] { return QApplication::activeWindow() == app.shell.mainWindow(); }));
        return screen;
    }
    void releaseClaude(const Session &session)
    {
        QFile gate(m_gates.filePath(QFileInfo(session.folder).fileName()));
        ASSERT_TRUE(gate.open(QIODevice::WriteOnly));
    }
    // Types `text` at the start of the brief's editor (opened first when the
    // preview shows), as a person does; true once the edit counts as unsaved.
    static bool typeAtTheStart(FeedbackDetailView *screen, const QString &text)
    {
        ReviewBriefRequestSection *section = screen->requestSection();
        if (!section->showsEditor()) {
            clickOn(section->modeButton());
            if (!waitUntil([&] { return section->showsEditor(); }))
                return false;
        }
        clickOn(section->editor());
        xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+Home") });
        xdotool({ QStringLiteral("type"), text });
        return waitUntil([&] { return screen->request()->hasUnsavedEdits(); });
    }
    // Lets the held-back AI brief be written; true once request.md holds it
    // and the screen offers it above the open edits.
    bool letTheAIBriefLand(FeedbackDetailView *screen)
    {
        releaseClaude(screen->session());
        const QString request = screen->session().filePath("request.md");
        return waitUntil([&] { return fileText(request).contains(kAIAsk); }, 30000)
            && waitUntil([&] { return screen->requestSection()->newerBanner()->isVisible(); });
    }
    static QString previewText(FeedbackDetailView *screen)
    {
        return screen->requestSection()->preview()->toPlainText();
    }

    QTemporaryDir m_home;
    QTemporaryDir m_tools;
    QTemporaryDir m_gates;
    std::vector<std::pair<const char *, std::optional<QByteArray>>> m_saved;
    TempSettings m_settings;
    TempLibrary m_library;
};

Session writeSOPSession(const QString &id)
{
    return tandrel::test::writeSOPRecording(id,
        tandrel::test::sopWithSteps(QStringLiteral("Refund an order"), { QStringLiteral("Click Refund") }));
}

} // namespace

TEST_F(BriefOnScreenIsOnDiskX11Test, TheScreenShowsTheAIBriefOnceItLands)
{
    ShellWithBriefs app;
    app.shell.launch();
    FeedbackDetailView *screen = reviewCapture(app);
    ASSERT_NE(screen, nullptr);
    const Session session = screen->session();
    // The first brief, built without the AI: the one on disk.
    EXPECT_EQ(screen->request()->text(), fileText(session.filePath("request.md")));
    EXPECT_FALSE(previewText(screen).contains(QStringLiteral("[REVIEW \u00b7 high] X")));
    EXPECT_TRUE(app.shell.coordinator()->isEnrichingBrief()) << "the AI pass waits for the test";

    releaseClaude(session);
    ASSERT_TRUE(waitUntil([&] { return fileText(session.filePath("request.md")).contains(kAIAsk); }, 30000));
    EXPECT_TRUE(waitUntil([&] {
        return previewText(screen).contains(QStringLiteral("[REVIEW \u00b7 high] X"));
    })) << previewText(screen).left(400).toStdString();
    EXPECT_EQ(screen->request()->text(), fileText(session.filePath("request.md")));
    EXPECT_FALSE(screen->requestSection()->newerBanner()->isVisible());
    EXPECT_TRUE(fileText(session.filePath("context.json")).contains("\"llm\""));
}

TEST_F(BriefOnScreenIsOnDiskX11Test, AnEditOpenWhenItLandsIsKeptAndASaveAsksFirst)
{
    ShellWithBriefs app;
    app.shell.launch();
    FeedbackDetailView *screen = reviewCapture(app);
    ASSERT_NE(screen, nullptr);
    const Session session = screen->session();
    const QString request = session.filePath("request.md");
    ReviewBriefRequestSection *section = screen->requestSection();

    // An edit of one character, typed into the open editor.
    ASSERT_TRUE(typeAtTheStart(screen, QStringLiteral("Q")));
    CodeEditorView *editor = section->editor();
    const QString edited = screen->request()->text();
    EXPECT_TRUE(edited.startsWith(QLatin1Char('Q'))) << edited.left(40).toStdString();

    ASSERT_TRUE(letTheAIBriefLand(screen));
    EXPECT_EQ(screen->request()->text(), edited) << "the edit survives";
    // Kept in the build folder for a person to look at.
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    section->window()->grab().save(QStringLiteral(TANDREL_BINARY_DIR "/review-brief-newer-on-disk.png"));
    EXPECT_EQ(editor->text(), edited);
    const QString aiBrief = sha(request);

    // Ctrl+S asks before it writes; cancelling writes nothing and keeps the edit.
    {
        DialogAnswerer cancel(QStringLiteral("Cancel"), request);
        clickOn(editor);
        ASSERT_TRUE(waitUntil([&] { return editor->isAncestorOf(QApplication::focusWidget()); }));
        xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+s") });
        ASSERT_TRUE(waitUntil([&] { return !cancel.titles.isEmpty(); }))
            << screen->request()->statusMessage().value_or(QString()).toStdString() << " focus "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none")
            << " same " << (sha(request) == aiBrief);
        EXPECT_EQ(cancel.titles, QStringList { QStringLiteral("request.md Changed on Disk") });
        EXPECT_EQ(cancel.fileWhileAsked, QStringList { aiBrief }) << "nothing written before the answer";
    }
    EXPECT_EQ(sha(request), aiBrief);
    EXPECT_EQ(screen->request()->text(), edited);
    EXPECT_TRUE(screen->request()->statusIsError());

    // Choosing the newer brief shows it.
    clickOn(section->showNewerButton());
    ASSERT_TRUE(waitUntil([&] { return !section->newerBanner()->isVisible(); }));
    EXPECT_EQ(screen->request()->text(), fileText(request));
    EXPECT_EQ(editor->text(), fileText(request));
    EXPECT_FALSE(screen->request()->hasUnsavedEdits());
    EXPECT_EQ(sha(request), aiBrief);
}

// "Keep My Edits" leaves the keyboard in the editor; Revert then shows the
// brief on disk (the AI brief, not the one the edits began from) as "Saved";
// a later save over a file changed again still asks, with Ctrl+S pressed on a
// header button.
TEST_F(BriefOnScreenIsOnDiskX11Test, RevertShowsDiskAfterKeepMyEdits)
{
    ShellWithBriefs app;
    app.shell.launch();
    FeedbackDetailView *screen = reviewCapture(app);
    ASSERT_NE(screen, nullptr);
    const Session session = screen->session();
    const QString request = session.filePath("request.md");
    ReviewBriefRequestSection *section = screen->requestSection();
    const QString skeleton = fileText(request);

    ASSERT_TRUE(typeAtTheStart(screen, QStringLiteral("Q")));
    CodeEditorView *editor = section->editor();
    ASSERT_TRUE(letTheAIBriefLand(screen));
    const QString aiBrief = fileText(request);

    clickOn(section->keepEditsButton());
    ASSERT_TRUE(waitUntil([&] { return !section->newerBanner()->isVisible(); }));
    EXPECT_TRUE(waitUntil([&] { return editor->isAncestorOf(QApplication::focusWidget()); }))
        << "focus on "
        << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
    xdotool({ QStringLiteral("type"), QStringLiteral("Z") });
    ASSERT_TRUE(waitUntil([&] { return screen->request()->text().startsWith(QStringLiteral("QZ")); }))
        << screen->request()->text().left(20).toStdString();
    EXPECT_EQ(section->saveButton()->text(), QStringLiteral("Save Review Brief"));
    EXPECT_TRUE(section->unsavedMark()->isVisible());

    // Revert: what request.md holds now, and the screen calls it saved.
    clickOn(section->revertButton());
    ASSERT_TRUE(waitUntil([&] { return !screen->request()->hasUnsavedEdits(); }));
    EXPECT_EQ(screen->request()->text(), aiBrief);
    EXPECT_EQ(editor->text(), aiBrief);
    EXPECT_NE(editor->text(), skeleton);
    EXPECT_EQ(section->saveButton()->text(), QStringLiteral("Saved"));
    EXPECT_FALSE(section->unsavedMark()->isVisible());
    EXPECT_EQ(screen->request()->statusMessage(), QStringLiteral("Reverted edits"));
    EXPECT_TRUE(deliverPostedEvents()) << "the queued work ran out";
    section->window()->grab().save(QStringLiteral(TANDREL_BINARY_DIR "/review-brief-reverted.png"));

    // An edit from there; the file changes once more and the edits are kept over it.
    ASSERT_TRUE(typeAtTheStart(screen, QStringLiteral("W")));
    {
        QFile file(request);
        ASSERT_TRUE(file.open(QIODevice::Append));
        file.write("DISKLINE\n");
    }
    const QString changed = sha(request);
    ASSERT_TRUE(waitUntil([&] { return section->newerBanner()->isVisible(); }));
    clickOn(section->keepEditsButton());
    ASSERT_TRUE(waitUntil([&] { return !section->newerBanner()->isVisible(); }));
    const QString edited = screen->request()->text();
    EXPECT_TRUE(edited.startsWith(QStringLiteral("W"))) << edited.left(20).toStdString();

    // Ctrl+S with the keyboard on the header's Preview button: asked first.
    section->modeButton()->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(waitUntil([&] { return section->modeButton()->hasFocus(); }));
    {
        DialogAnswerer cancel(QStringLiteral("Cancel"), request);
        xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+s") });
        ASSERT_TRUE(waitUntil([&] { return !cancel.titles.isEmpty(); }));
        EXPECT_EQ(cancel.titles, QStringList { QStringLiteral("request.md Changed on Disk") });
        EXPECT_EQ(cancel.fileWhileAsked, QStringList { changed });
    }
    EXPECT_EQ(sha(request), changed);
    EXPECT_TRUE(screen->request()->hasUnsavedEdits());
    {
        DialogAnswerer replace(QStringLiteral("Replace request.md"), request);
        section->modeButton()->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(waitUntil([&] { return section->modeButton()->hasFocus(); }));
        xdotool({ QStringLiteral("key"), QStringLiteral("ctrl+s") });
        ASSERT_TRUE(waitUntil([&] { return fileText(request) == edited; }));
        EXPECT_EQ(replace.titles, QStringList { QStringLiteral("request.md Changed on Disk") });
    }
    EXPECT_TRUE(waitUntil([&] { return section->saveButton()->text() == QStringLiteral("Saved"); }));
    EXPECT_TRUE(section->showsEditor()) << "Ctrl+S leaves the screen as it was";
}

TEST_F(BriefOnScreenIsOnDiskX11Test, AnSOPChangedBehindItsEditorIsNotReplacedWithoutAsking)
{
    const Session session = writeSOPSession(QStringLiteral("20261214-043000-5a6b7c8d"));
    ShellWithBriefs app;
    app.shell.launch();
    ASSERT_TRUE(app.shell.library()->handleRecordingCompleted(
        CompletedRecording::make(session, RecordingTarget::standalone(), QDateTime::currentDateTimeUtc())));
    auto *screen = qobject_cast<SOPDetailView *>(app.browser->detail()->currentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_TRUE(waitUntil([&] { return screen->isVisible(); }, 30000));
    QLineEdit *title = screen->editForm()->titleField();
    clickOn(title);
    ASSERT_TRUE(waitUntil([&] { return title->hasFocus(); }, 10000));

    // Another program rewrites the SOP while the editor is open.
    SOPDocument behind = SOPDocBuilder::load(session);
    behind.title = QStringLiteral("Written by another program");
    SOPDocBuilder::save(behind, session);
    const QString json = session.filePath("sop.json");
    const QString written = sha(json);

    {
        DialogAnswerer cancel(QStringLiteral("Cancel"), json);
        xdotool({ QStringLiteral("key"), QStringLiteral("End") });
        xdotool({ QStringLiteral("type"), QStringLiteral(" v2") });
        ASSERT_TRUE(waitUntil([&] { return !cancel.titles.isEmpty(); }, 20000));
        EXPECT_EQ(cancel.titles.first(), QStringLiteral("SOP Changed on Disk"));
        EXPECT_EQ(cancel.fileWhileAsked.first(), written) << "nothing written before the answer";
        ASSERT_TRUE(waitUntil([&] { return screen->editor()->saveStatus().isError(); }));
    }
    EXPECT_EQ(sha(json), written);
    EXPECT_EQ(screen->editor()->document()->title, QStringLiteral("Refund an order v2"))
        << "the edit is kept";

    // Asked again at the next save; replacing writes the edit.
    DialogAnswerer replace(QStringLiteral("Replace with My Edits"), json);
    xdotool({ QStringLiteral("type"), QStringLiteral("!") });
    ASSERT_TRUE(
        waitUntil([&] { return fileText(json).contains(QStringLiteral("Refund an order v2!")); }, 20000));
    EXPECT_EQ(replace.titles, QStringList { QStringLiteral("SOP Changed on Disk") });
    EXPECT_TRUE(fileText(session.filePath("sop.md")).contains(QStringLiteral("Refund an order v2!")));
}
