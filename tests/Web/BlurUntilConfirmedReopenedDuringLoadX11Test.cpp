#include "Support/PageServer.h"
#include "Web/MaskedPageView.h"

#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>

// While a page you asked for is loading, the page still shown replaces
// itself with document.open(): that new document is the old page's, not the
// one the load commits, so its word ends no wait. The view stays covered
// from the load's start until the page asked for has confirmed its own mask
// (a sandboxed page, whose words come late on the console, once its load has
// ended), and a page's source stays covered for good.
namespace {

using namespace tandrel::test;

const char kPageA[] = "<!doctype html><title>A</title><body style=\"margin:0;background:#fff\">"
                      "<p style=\"font-size:30px;color:#999\">The page before</p></body>";
// Green whole, with a masked secret field; served sandboxed (no script of
// its own, no prompts: the page script's words come on the console), and
// kept loading by a slow image after its document is shown.
const char kGreenB[] = "<!doctype html><title>B</title><body style=\"margin:0;background:#0c0\">"
                       "<input autocomplete=current-password value=OTP88231 style=\"position:absolute;left:10px;"
                       "top:10px;font:bold 60px monospace;width:600px;height:90px;border:0;color:#000;"
                       "background:#fff\"><img src=\"/slow.png\" width=1 height=1></body>";
// The page before, rewritten blue.
const char kReopen[] = "setTimeout(function () { document.open(); document.write('<title>A2</title>"
                       "<body style=\"margin:0;background:#00c\"><p>A again</p></body>'); document.close(); }, 300); 0";

struct Target
{
    const char *name;
    // The page asked for: a path on the server, or its source.
    bool source;
};

const Target kTargets[] = { { "SandboxedPage", false }, { "PageSource", true } };

// Pixels of a colour in the view, scaled down.
int colourInView(const MaskedCompanionCapture &capture, bool green)
{
    const QImage image
        = MaskedCompanionCapture::grabScreen().copy(capture.onScreen(capture.view()->rect())).scaled(70, 36);
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            const int main = green ? c.green() : c.blue();
            const int other = green ? std::max(c.red(), c.blue()) : std::max(c.red(), c.green());
            count += main > 150 && other < 80 ? 1 : 0;
        }
    }
    return count;
}

class BlurUntilConfirmedReopenedDuringLoadX11Test : public ::testing::TestWithParam<Target>
{
};

} // namespace

TEST_P(BlurUntilConfirmedReopenedDuringLoadX11Test, TheOldPagesReopenedDocumentEndsNoWait)
{
    const Target &target = GetParam();
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/a.html"), { "text/html", kPageA });
    server.add(QStringLiteral("/b.html"),
        { "text/html", kGreenB, 2500, -1, false, "Content-Security-Policy: sandbox\r\n" });
    server.add(QStringLiteral("/slow.png"), { "image/png", QByteArray(), 4000 });
    MaskedCompanionCapture capture(QSize(700, 360));
    WebCompanionController &controller = capture.controller;
    QWebEnginePage *page = capture.view()->page();
    ASSERT_TRUE(showMasked(capture, server.url(QStringLiteral("/a.html")).toString()))
        << "the page before does not confirm";

    const QString b = server.url(QStringLiteral("/b.html")).toString();
    QSignalSpy finished(page, &QWebEnginePage::loadFinished);
    controller.setUrlString(target.source ? QStringLiteral("view-source:") + b : b);
    controller.loadURL();
    page->runJavaScript(QString::fromLatin1(kReopen), QWebEngineScript::MainWorld);
    int grabs = 0;
    int blueGrabs = 0;
    int greenBeforeLoadEnded = 0;
    int inkGrabs = 0;
    bool reopened = false;
    const auto look = [&] {
        ++grabs;
        reopened = reopened || page->title() == QLatin1String("A2");
        if (!showsPage(controller))
            return;
        blueGrabs += colourInView(capture, false) > 0 ? 1 : 0;
        if (finished.isEmpty())
            greenBeforeLoadEnded += colourInView(capture, true) > 0 ? 1 : 0;
        inkGrabs += inkAtTop(capture) > 50 ? 1 : 0;
    };
    const auto done = [&] {
        look();
        if (finished.isEmpty())
            return false;
        if (target.source)
            return coverText(controller).contains(QLatin1String("viewer"));
        return colourInView(capture, true) > 0 && showsPage(controller);
    };
    ASSERT_TRUE(waitUntil(done, 40000)) << "the page asked for never settles: checking " << controller.isChecking()
                                        << ", cover \"" << coverText(controller).toStdString() << "\"";
    EXPECT_TRUE(reopened) << "the page before was not rewritten while the load was under way";
    EXPECT_EQ(blueGrabs, 0) << "of " << grabs << " grabs show the page before, rewritten, while the load waits";
    EXPECT_EQ(greenBeforeLoadEnded, 0) << "of " << grabs
                                       << " grabs show the sandboxed page before it could have confirmed";
    EXPECT_EQ(inkGrabs, 0) << "of " << grabs << " grabs show the secret uncovered";
    if (target.source) {
        // It stays covered.
        const int at = grabs;
        ASSERT_TRUE(waitUntil(
            [&] {
                look();
                return grabs >= at + 15;
            },
            20000));
        EXPECT_EQ(inkGrabs, 0);
        EXPECT_TRUE(coverText(controller).contains(QLatin1String("viewer")));
    }
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedReopenedDuringLoadX11Test,
    ::testing::ValuesIn(kTargets), [](const ::testing::TestParamInfo<Target> &info) { return std::string(info.param.name); });
