#include "Support/Capture/CoordinatorFixture.h"
#include "Browser/PinPictureSecrets.h"
#include "UI/Access/StatusLine.h"
#include "UI/Companion/WebCompanionWindow.h"
#include "Web/PageEndCover.h"
#include "Web/WebCompanionController.h"

#include <QAction>
#include <QColor>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

using tandrel::test::waitUntil;

// A real companion in its window over a capture coordinator: its page's
// renderer is ended from outside, as a crash, the system's memory killer or
// a person would end it.
class CompanionRendererEndsGuiTest : public tandrel::test::CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        controller = std::make_unique<WebCompanionController>(coordinator.get());
        window = std::make_unique<WebCompanionWindow>(*controller);
        window->resize(900, 600);
        window->show();
        green = page(QStringLiteral("green.html"), QStringLiteral("#00c000"));
        blue = page(QStringLiteral("blue.html"), QStringLiteral("#0000c0"));
    }
    void TearDown() override
    {
        window.reset();
        controller.reset();
    }

    QString page(const QString &name, const QString &colour)
    {
        const QString path = pages.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("<html><head><title>%1</title></head><body style='margin:0;background:%2'>"
                                  "<p>page</p></body></html>")
                       .arg(name, colour)
                       .toUtf8());
        return QUrl::fromLocalFile(path).toString();
    }
    QWebEngineView *view() const { return controller->webView(); }
    // The colour the window shows in the middle of the page's place, as the screen would.
    QColor shown() const
    {
        const QPoint middle = view()->mapTo(window.get(), view()->rect().center());
        return QColor(window->grab(QRect(middle, QSize(1, 1))).toImage().pixel(0, 0));
    }
    bool shows(const QColor &colour) const
    {
        return waitUntil([&] { return shown() == colour; }, 30000);
    }
    // Loads the page and waits until it has loaded in a renderer that runs.
    bool load(const QString &url)
    {
        QSignalSpy finished(view()->page(), &QWebEnginePage::loadFinished);
        controller->setUrlString(url);
        controller->loadURL();
        return waitUntil([&] { return !finished.isEmpty() && view()->page()->renderProcessPid() > 0; }, 30000)
            && finished.first().first().toBool();
    }
    QStringList pageNotes(const Session &session) const
    {
        QStringList notes;
        for (const QJsonObject &line : eventLines(session)) {
            const QString state = line.value("meta").toObject().value("webCompanionPage").toString();
            if (!state.isEmpty())
                notes << state + QStringLiteral(": ") + line.value("note").toString();
        }
        return notes;
    }

    QTemporaryDir pages;
    std::unique_ptr<WebCompanionController> controller;
    std::unique_ptr<WebCompanionWindow> window;
    QString green;
    QString blue;
};

// Each way a renderer can end, each way back: the view shows the notice and
// Reload instead of a grey or stale picture, the window's status line says the
// same, no picture of the view is taken for the page, and the capture's record
// says where the page went from the screen and where it came back.
TEST_F(CompanionRendererEndsGuiTest, TheNoticeShowsUntilAPageLoadsAndTheRecordSaysSo)
{
    enum class Back { coverButton, toolbarReload, typedAddress };
    const struct
    {
        const char *name;
        int signal;
        const char *how;
        Back back;
    } cases[] = {
        { "killed, the cover's Reload", SIGKILL,
            "its renderer was killed (the system may have run out of memory)", Back::coverButton },
        { "crashed, the toolbar's Reload", SIGSEGV, "its renderer crashed", Back::toolbarReload },
        { "aborted, another address", SIGABRT, "its renderer crashed", Back::typedAddress },
    };
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(load(green));
    ASSERT_TRUE(shows(QColor(0x00, 0xc0, 0x00)));
    QStringList expectedNotes;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 pid = view()->page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        ASSERT_EQ(::kill(static_cast<pid_t>(pid), c.signal), 0);
        ASSERT_TRUE(waitUntil([&] { return controller->isPageEnded(); }, 30000));

        const QString notice = controller->pageEndedNotice();
        EXPECT_TRUE(notice.startsWith(QStringLiteral("This page stopped: ") + c.how)) << notice.toStdString();
        PageEndCover *cover = controller->pageEndCover();
        ASSERT_TRUE(cover->reloadButton());
        EXPECT_TRUE(cover->reloadButton()->isVisible());
        EXPECT_TRUE(window->statusLine()->isVisible());
        EXPECT_EQ(window->statusLine()->message(), notice);
        EXPECT_TRUE(window->statusLine()->isError());
        // Nothing of the page shows, and no picture of the view stands for it.
        EXPECT_TRUE(waitUntil([&] {
            const QColor now = shown();
            return now != QColor(0x00, 0xc0, 0x00) && now != QColor(0x00, 0x00, 0xc0);
        }));
        const auto snapshot = controller->takeSnapshot(QRectF(0, 0, 200, 200));
        ASSERT_TRUE(snapshot.isFinished());
        EXPECT_FALSE(snapshot.result().has_value());
        bool maskShown = false;
        controller->setPrivacyMask(true);
        controller->whenShown([&] { maskShown = true; });
        EXPECT_TRUE(maskShown) << "a page that is gone has nothing to mask";
        controller->setPrivacyMask(false);

        QString backTo = green;
        QColor colour(0x00, 0xc0, 0x00);
        switch (c.back) {
        case Back::coverButton:
            QTest::mouseClick(cover->reloadButton(), Qt::LeftButton);
            break;
        case Back::toolbarReload:
            window->reloadAction()->trigger();
            break;
        case Back::typedAddress:
            backTo = blue;
            colour = QColor(0x00, 0x00, 0xc0);
            window->addressField()->setText(blue);
            QTest::keyClick(window->addressField(), Qt::Key_Return);
            break;
        }
        ASSERT_TRUE(waitUntil([&] { return !controller->isPageEnded(); }, 30000));
        EXPECT_TRUE(shows(colour));
        // Gone, not merely drawn over by the new page: no Reload left for the keyboard or a screen reader.
        EXPECT_FALSE(cover->reloadButton()->isVisible());
        EXPECT_FALSE(window->statusLine()->isVisible());
        EXPECT_TRUE(window->statusLine()->message().isEmpty());
        // Back, the page is asked where its secrets are before its picture is taken.
        const auto again = controller->takeSnapshot(QRectF(0, 0, 200, 200));
        ASSERT_TRUE(waitUntil([&] { return again.isFinished(); }, 30000));
        EXPECT_TRUE(again.result().has_value());
        if (c.back == Back::typedAddress) {
            // Back to the green page for the cases after.
            ASSERT_TRUE(load(green));
            ASSERT_TRUE(shows(QColor(0x00, 0xc0, 0x00)));
        }
        expectedNotes << QStringLiteral("notVisible: The web companion's page is not visible from here until it "
                                        "is reloaded: ")
                + c.how + QStringLiteral(".")
                      << QStringLiteral("visible: The web companion's page shows again.");
    }
    // The cover took nothing from the view: the view is still told when it is hidden and shown.
    window->hide();
    EXPECT_TRUE(waitUntil([&] { return !view()->page()->isVisible(); }, 10000));
    window->show();
    EXPECT_TRUE(waitUntil([&] { return view()->page()->isVisible(); }, 10000));
    EXPECT_TRUE(shows(QColor(0x00, 0xc0, 0x00)));
    stopAndWait();
    EXPECT_EQ(pageNotes(session).join('\n').toStdString(), expectedNotes.join('\n').toStdString());
}

// A pin's picture waits for the page to confirm its mask and to tell where
// its secrets are. A page that cannot answer (its main thread held by a
// script) does not hold the picture when its renderer ends or the view
// hides: it ends then, with no picture once the page is gone, with a grey
// one while the page is still there.
TEST_F(CompanionRendererEndsGuiTest, APictureWaitingOnAPageThatCannotAnswerEndsWithTheRendererOrTheView)
{
    enum class End { rendererKilled, viewHidden };
    const struct
    {
        const char *name;
        End end;
        // Whether the wait for the mask gave up first (the view covered):
        // then the picture waits on the page's word on its secrets.
        bool maskWaitOver;
    } cases[] = {
        { "the renderer is killed during the wait for the mask", End::rendererKilled, false },
        { "the renderer is killed during the wait for the secrets' boxes", End::rendererKilled, true },
        { "the window hides during the wait for the mask", End::viewHidden, false },
        { "the window hides during the wait for the secrets' boxes", End::viewHidden, true },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        window->show();
        ASSERT_TRUE(load(green));
        controller->setPrivacyMask(true);
        bool maskShown = false;
        controller->whenShown([&] { maskShown = true; });
        ASSERT_TRUE(waitUntil([&] { return maskShown; }, 30000));
        // Held from here on: nothing the page is asked is answered.
        view()->page()->runJavaScript(QStringLiteral("for (var t = Date.now(); Date.now() - t < 600000;) {}"));
        const QRectF pinned(0, 0, 200, 100);
        const auto picture = controller->takeSnapshot(pinned);
        EXPECT_FALSE(picture.isFinished()) << "taken without asking the page";
        if (c.maskWaitOver) {
            ASSERT_TRUE(waitUntil([&] { return controller->isCovered(); }, 30000));
        }
        EXPECT_FALSE(picture.isFinished()) << "taken without the page's word on its secrets";

        const qint64 pid = view()->page()->renderProcessPid();
        ASSERT_GT(pid, 0);
        if (c.end == End::rendererKilled) {
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
            ASSERT_TRUE(waitUntil([&] { return controller->isPageEnded(); }, 30000));
            ASSERT_TRUE(picture.isFinished()) << "still waiting on a renderer that is gone";
            EXPECT_FALSE(picture.result().has_value());
        } else {
            window->hide();
            ASSERT_TRUE(picture.isFinished()) << "still waiting on a view that is hidden";
            ASSERT_TRUE(picture.result().has_value());
            const QImage image = picture.result()->convertToFormat(QImage::Format_RGB32);
            EXPECT_EQ(image.size(), QSize(200, 100));
            bool grey = true;
            for (int y = 0; y < image.height() && grey; ++y)
                for (int x = 0; x < image.width() && grey; ++x)
                    grey = image.pixelColor(x, y) == PinPictureSecrets::blankColor();
            EXPECT_TRUE(grey) << "something of the page is left in the picture";
            // The held renderer goes with the case.
            ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
            ASSERT_TRUE(waitUntil([&] { return controller->isPageEnded(); }, 30000));
        }
        controller->setPrivacyMask(false);
    }
}

// A capture that starts while the page is gone says so at its start, and the
// page's return where it comes back.
TEST_F(CompanionRendererEndsGuiTest, ACaptureStartedWhileThePageIsGoneSaysSoAtItsStart)
{
    ASSERT_TRUE(load(green));
    const qint64 pid = view()->page()->renderProcessPid();
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(static_cast<pid_t>(pid), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return controller->isPageEnded(); }, 30000));

    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(waitUntil([&] { return !pageNotes(session).isEmpty(); }));
    QTest::mouseClick(controller->pageEndCover()->reloadButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !controller->isPageEnded(); }, 30000));
    ASSERT_TRUE(shows(QColor(0x00, 0xc0, 0x00)));
    stopAndWait();
    EXPECT_EQ(pageNotes(session).join('\n').toStdString(),
        "notVisible: The web companion's page is not visible from here until it is reloaded: its renderer was "
        "killed (the system may have run out of memory).\nvisible: The web companion's page shows again.");
}

} // namespace
