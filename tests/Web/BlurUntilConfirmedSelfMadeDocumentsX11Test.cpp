#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QColor>
#include <QImage>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

// While a load of Tandrel's is under way, the page it replaces may make new
// documents of its own (from a `javascript:` address, by document.open()):
// each tells it was made as the load's own document does, and confirms its
// mask. None of them speaks for what the load brings: the view stays covered
// from the load's start to its end, and a document the mask cannot reach (a
// sandboxed plain text) never shows its ink. Beside the listed cases, a
// seeded walk picks the way the page makes its document, when, and what the
// load brings.
namespace {

using namespace tandrel::test;

// Nothing of its own at the top of the view, where the measure looks.
const char kPageA[] = "<!doctype html><title>A</title><p style=\"margin-top:300px\">plain page A</p>";

// What the page makes for itself, run in its own world after `DELAY` ms.
struct Trick
{
    const char *name;
    const char *script;
};

const Trick kTricks[] = {
    { "JavascriptHref", "location.href = \"javascript:'<title>A2</title><p style=margin-top:300px>A2</p>'\"" },
    { "JavascriptReplace",
        "location.replace(\"javascript:'<title>A2</title><p style=margin-top:300px>A2</p>'\")" },
    { "JavascriptAssign",
        "location.assign(\"javascript:'<title>A2</title><p style=margin-top:300px>A2</p>'\")" },
    { "JavascriptOpenSelf",
        "window.open(\"javascript:'<title>A2</title><p style=margin-top:300px>A2</p>'\", '_self')" },
    { "JavascriptLink",
        "var a = document.createElement('a'); a.href = \"javascript:'<title>A2</title><p "
        "style=margin-top:300px>A2</p>'\"; document.body.appendChild(a); a.click()" },
    // Moved to an address of its own first, so that the one it makes is not
    // where the load started.
    { "PushStateThenJavascript",
        "history.pushState(null, '', '/elsewhere'); location.href = \"javascript:'<title>A2</title><p "
        "style=margin-top:300px>A2</p>'\"" },
    { "DocumentOpen",
        "document.open(); document.write('<title>A2</title><p style=margin-top:300px>A2</p>'); document.close()" },
};

// What the load brings, slow, at the top of the view.
struct Target
{
    const char *name;
    QByteArray type;
    QByteArray body;
    bool shows; // its own mask confirmed, it shows once loaded
};

const Target kTargets[] = {
    // Drawn by the engine's text viewer; sandboxed, so it says nothing it
    // was made while the page waits.
    { "SandboxedText", "text/plain",
        "<input type=password value=OTP88231>\nOTP88231 OTP88231 OTP88231 OTP88231 OTP88231\n"
        "OTP88231 OTP88231 OTP88231 OTP88231 OTP88231\n",
        false },
    { "SandboxedSecretPage", "text/html",
        "<!doctype html><title>pw</title><input autocomplete=current-password value=OTP88231 "
        "style=\"position:absolute;left:10px;top:10px;font:bold 60px monospace;width:600px;height:90px;"
        "border:0;color:#000;background:#fff\">",
        true },
};

struct Case
{
    QString name;
    const Trick *trick;
    const Target *target;
    int delayMs;
};

std::vector<Case> cases()
{
    // The one first seen leaking, then a walk with a fixed seed.
    std::vector<Case> all { { QStringLiteral("JavascriptHref then SandboxedText at 300 ms"), &kTricks[0],
                                  &kTargets[0], 300 },
        { QStringLiteral("PushStateThenJavascript then SandboxedSecretPage at 300 ms"), &kTricks[5],
            &kTargets[1], 300 } };
    QRandomGenerator random(7612);
    for (int i = 0; i < 4; ++i) {
        const Trick *trick = &kTricks[random.bounded(int(std::size(kTricks)))];
        const Target *target = &kTargets[random.bounded(int(std::size(kTargets)))];
        const int delayMs = 100 + random.bounded(7) * 100;
        all.push_back({ QStringLiteral("%1 then %2 at %3 ms")
                            .arg(QLatin1String(trick->name), QLatin1String(target->name))
                            .arg(delayMs),
            trick, target, delayMs });
    }
    return all;
}

// Dark pixels at the top of the view: a secret drawn in clear leaves hundreds.
int inkAtTop(const MaskedCompanionCapture &capture)
{
    const QImage image = MaskedCompanionCapture::grabScreen().copy(
        capture.onScreen(QRect(0, 0, capture.view()->width(), 120)));
    int dark = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            dark += QColor(image.pixel(x, y)).lightness() < 90 ? 1 : 0;
    }
    return dark;
}

class BlurUntilConfirmedSelfMadeDocumentsX11Test : public ::testing::Test
{
};

} // namespace

TEST_F(BlurUntilConfirmedSelfMadeDocumentsX11Test, NoDocumentMadeDuringALoadSpeaksForIt)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/a.html"), { "text/html", kPageA });
    MaskedCompanionCapture capture(QSize(700, 360));
    WebCompanionController &controller = capture.controller;
    QWebEnginePage *page = capture.view()->page();
    const auto shown = [&] { return !controller.isChecking() && !controller.isCovered(); };
    int caseNumber = 0;
    for (const Case &row : cases()) {
        SCOPED_TRACE(row.name.toStdString());
        ASSERT_TRUE(capture.load(server.url(QStringLiteral("/a.html")).toString()));
        controller.setPrivacyMask(true);
        ASSERT_TRUE(waitUntil([&] { return shown() && page->title() == QLatin1String("A"); }, 20000))
            << "page A does not show";
        const QString path = QStringLiteral("/b%1").arg(++caseNumber);
        server.add(path,
            { row.target->type, row.target->body, 1500, -1, false, "Content-Security-Policy: sandbox\r\n" });

        QSignalSpy started(page, &QWebEnginePage::loadStarted);
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        controller.setUrlString(server.url(path).toString());
        controller.loadURL();
        page->runJavaScript(QStringLiteral("setTimeout(function () { %1; }, %2); 'ok'")
                                .arg(QLatin1String(row.trick->script))
                                .arg(row.delayMs),
            QWebEngineScript::MainWorld);
        int grabs = 0;
        int shownWhileLoading = 0;
        int leaks = 0;
        int mostInk = 0;
        const auto look = [&] {
            ++grabs;
            if (!shown())
                return;
            // From the load's start (the page before shows until then) to its end.
            if (!started.isEmpty() && finished.isEmpty())
                ++shownWhileLoading;
            const int ink = inkAtTop(capture);
            mostInk = std::max(mostInk, ink);
            leaks += ink > 50 ? 1 : 0;
        };
        EXPECT_TRUE(waitUntil(
            [&] {
                look();
                return !finished.isEmpty() && (row.target->shows ? shown() : controller.isCovered());
            },
            30000))
            << "never settled: checking " << controller.isChecking() << ", covered " << controller.isCovered();
        // Settled, it stays so for a while of grabs.
        const int settledAt = grabs;
        ASSERT_TRUE(waitUntil(
            [&] {
                look();
                return grabs >= settledAt + 10;
            },
            20000));
        EXPECT_EQ(shownWhileLoading, 0) << "the view showed in " << shownWhileLoading << " grabs while the load was under way";
        EXPECT_EQ(leaks, 0) << leaks << " grabs show the secret (" << mostInk << " dark pixels)";
        std::printf("%s: %d grabs, shown while loading %d, at most %d dark pixels uncovered, title %s\n",
            qPrintable(row.name), grabs, shownWhileLoading, mostInk, qPrintable(page->title().left(40)));
        controller.setPrivacyMask(false);
    }
}
