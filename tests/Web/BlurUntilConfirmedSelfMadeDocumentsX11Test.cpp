#include "Support/PageServer.h"
#include "Web/MaskedPageView.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

// While a load of Tandrel's is under way, the page it replaces may make new
// documents of its own (from a `javascript:` address, by document.open(), its
// XSLT result, by navigations it starts itself), first moving its own address anywhere it may (pushState, replaceState),
// the very address being loaded included: each tells it was made as the
// load's own does, and confirms its mask. None of them speaks for what the
// load brings: the view shows nothing from the load's start until the
// document the engine commits for it has confirmed (a sandboxed one, whose
// words come late, never before the load's end), and a document the mask
// cannot reach (a sandboxed plain text) never shows its ink. Beside the
// listed cases, a seeded walk picks the trick, whether the address asked for
// redirects (within the site or to another), what it brings, and when.
namespace {

using namespace tandrel::test;

// Nothing of its own at the top of the view, where the measure looks.
const char kPageA[] = "<!doctype html><title>A</title><p style=\"margin-top:300px\">plain page A</p>";

// The page the load leaves: A as above, or A served as XML whose XSLT sheet
// comes late, so that the page's own processing makes A's document anew
// while the load is under way.
enum class Leaving { page, xmlWithLateSheet };

// What the page makes for itself, run in its own world after a delay;
// "%REQUEST%" stands for the path asked for.
struct Trick
{
    const char *name;
    const char *script;
    Leaving leaving = Leaving::page;
};

#define TANDREL_A2 "\"javascript:'<title>A2</title><p style=margin-top:300px>A2</p>'\""
#define TANDREL_A2_BLOB                                                                                           \
    "URL.createObjectURL(new Blob(['<title>A2</title><p style=margin-top:300px>A2</p>'], { type: 'text/html' }))"
const Trick kTricks[] = {
    { "JavascriptHref", "location.href = " TANDREL_A2 },
    { "JavascriptReplace", "location.replace(" TANDREL_A2 ")" },
    { "JavascriptAssign", "location.assign(" TANDREL_A2 ")" },
    { "JavascriptOpenSelf", "window.open(" TANDREL_A2 ", '_self')" },
    { "JavascriptLink",
        "var a = document.createElement('a'); a.href = " TANDREL_A2 "; document.body.appendChild(a); a.click()" },
    // Moved to an address of its own first, so that the one it makes is not
    // where the load started.
    { "PushStateThenJavascript", "history.pushState(null, '', '/elsewhere'); location.href = " TANDREL_A2 },
    // Moved to the very address asked for, which may redirect elsewhere.
    { "PushRequestThenJavascript", "history.pushState(null, '', '%REQUEST%'); location.href = " TANDREL_A2 },
    { "ReplaceRequestThenJavascript",
        "history.replaceState(null, '', '%REQUEST%'); location.replace(" TANDREL_A2 ")" },
    { "PushRequestThenDocumentOpen",
        "history.pushState(null, '', '%REQUEST%'); document.open(); "
        "document.write('<title>A2</title><p style=margin-top:300px>A2</p>'); document.close()" },
    { "DocumentOpen",
        "document.open(); document.write('<title>A2</title><p style=margin-top:300px>A2</p>'); document.close()" },
    // The page's XSLT result, which has a response of its own (the page's).
    { "XsltResult", "0", Leaving::xmlWithLateSheet },
    { "PushRequestThenXsltResult", "history.pushState(null, '', '%REQUEST%')", Leaving::xmlWithLateSheet },
    // Navigations the page starts itself: each is ignored, ends the load,
    // or brings a response of its own from an address the load never had.
    { "PushRequestThenBlob", "history.pushState(null, '', '%REQUEST%'); location.href = " TANDREL_A2_BLOB },
    { "PushRequestThenAboutBlank", "history.pushState(null, '', '%REQUEST%'); location.href = 'about:blank'" },
    { "DataPage", "location.href = 'data:text/html,<title>A2</title><p style=margin-top:300px>A2</p>'" },
    { "MetaRefreshElsewhere",
        "history.pushState(null, '', '%REQUEST%'); var m = document.createElement('meta'); "
        "m.httpEquiv = 'refresh'; m.content = '0;url=/elsewhere'; document.head.appendChild(m)" },
    { "FormToElsewhere",
        "history.pushState(null, '', '%REQUEST%'); var f = document.createElement('form'); "
        "f.method = 'post'; f.action = '/elsewhere'; document.body.appendChild(f); f.submit()" },
    { "WindowStop", "history.pushState(null, '', '%REQUEST%'); window.stop()" },
    { "FrameOfTheRequest",
        "var f = document.createElement('iframe'); f.src = '%REQUEST%'; document.body.appendChild(f)" },
};
#undef TANDREL_A2
#undef TANDREL_A2_BLOB

const char kXmlPageA[] = "<?xml version=\"1.0\"?>\n<?xml-stylesheet type=\"text/xsl\" href=\"%SHEET%\"?>\n<page/>";
const char kSheetOfA[]
    = "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
      "<xsl:template match=\"/\"><html><head><title>A2</title></head><body>"
      "<p style=\"margin-top:300px\">A2</p></body></html></xsl:template></xsl:stylesheet>";

// What the load brings, slow, at the top of the view.
struct Target
{
    const char *name;
    QByteArray type;
    QByteArray body;
    bool sandboxed; // its words come late: it never shows before the load's end
    bool shows; // its own mask confirmed, it shows once loaded
};

const char kSecretPage[] = "<!doctype html><title>pw</title><input autocomplete=current-password value=OTP88231 "
                           "style=\"position:absolute;left:10px;top:10px;font:bold 60px monospace;width:600px;"
                           "height:90px;border:0;color:#000;background:#fff\">";

const Target kTargets[] = {
    // Drawn by the engine's text viewer; sandboxed, so it says nothing it
    // was made while the page waits.
    { "SandboxedText", "text/plain",
        "<input type=password value=OTP88231>\nOTP88231 OTP88231 OTP88231 OTP88231 OTP88231\n"
        "OTP88231 OTP88231 OTP88231 OTP88231 OTP88231\n",
        true, false },
    { "SandboxedSecretPage", "text/html", kSecretPage, true, true },
    // Heard at once: it may show before its load ends, once confirmed.
    { "SecretPage", "text/html", kSecretPage, false, true },
};

// Where the address asked for leads: straight to what the load brings, or
// by a redirect on A's own site to its site or another.
enum class Redirect { none, sameSite, otherSite };

const char *redirectName(Redirect redirect)
{
    switch (redirect) {
    case Redirect::none:
        return "direct";
    case Redirect::sameSite:
        return "redirected within the site";
    case Redirect::otherSite:
        return "redirected to another site";
    }
    return "";
}

struct Case
{
    QString name;
    const Trick *trick;
    const Target *target;
    Redirect redirect;
    int delayMs;
};

Case makeCase(int trick, int target, Redirect redirect, int delayMs)
{
    return { QStringLiteral("%1 then %2 %3 at %4 ms")
                 .arg(QLatin1String(kTricks[trick].name), QLatin1String(kTargets[target].name),
                     QLatin1String(redirectName(redirect)))
                 .arg(delayMs),
        &kTricks[trick], &kTargets[target], redirect, delayMs };
}

std::vector<Case> cases()
{
    // The ones first seen leaking, then a walk with a fixed seed.
    std::vector<Case> all { makeCase(0, 0, Redirect::none, 300), makeCase(5, 1, Redirect::none, 300),
        makeCase(6, 0, Redirect::otherSite, 500), makeCase(6, 2, Redirect::none, 300),
        makeCase(7, 2, Redirect::sameSite, 300), makeCase(11, 2, Redirect::otherSite, 300),
        makeCase(10, 2, Redirect::otherSite, 500) };
    QRandomGenerator random(7615);
    for (int i = 0; i < 8; ++i) {
        const int trick = random.bounded(int(std::size(kTricks)));
        const int target = random.bounded(int(std::size(kTargets)));
        const auto redirect = Redirect(random.bounded(3));
        all.push_back(makeCase(trick, target, redirect, 100 + random.bounded(8) * 100));
    }
    return all;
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
    server.add(QStringLiteral("/elsewhere"), { "text/html", "<title>A2</title><p style=margin-top:300px>A2</p>" });
    MaskedCompanionCapture capture(QSize(700, 360));
    WebCompanionController &controller = capture.controller;
    QWebEnginePage *page = capture.view()->page();
    int caseNumber = 0;
    for (const Case &row : cases()) {
        SCOPED_TRACE(row.name.toStdString());
        ++caseNumber;
        if (row.trick->leaving == Leaving::page) {
            ASSERT_TRUE(showMasked(capture, server.url(QStringLiteral("/a.html")).toString(),
                [&] { return page->title() == QLatin1String("A"); }))
                << "page A does not show";
        } else {
            // A's sheet is asked for as A is parsed, and comes once the
            // load below is under way.
            const QString sheet = QStringLiteral("/sheet%1.xsl").arg(caseNumber);
            const QString xmlA = QStringLiteral("/a%1.xml").arg(caseNumber);
            server.add(sheet, { "text/xsl", kSheetOfA, 200 + row.delayMs });
            server.add(xmlA, { "application/xml", QByteArray(kXmlPageA).replace("%SHEET%", sheet.toLatin1()) });
            controller.setUrlString(server.url(xmlA).toString());
            controller.loadURL();
            ASSERT_TRUE(waitUntil([&] { return server.requested(sheet) > 0; }, 20000)) << "A's sheet not asked for";
            controller.setPrivacyMask(true);
        }
        const QString path = QStringLiteral("/b%1").arg(caseNumber);
        server.add(path,
            { row.target->type, row.target->body, 1500, -1, false,
                row.target->sandboxed ? "Content-Security-Policy: sandbox\r\n" : "" });
        QString request = path;
        if (row.redirect != Redirect::none) {
            request = QStringLiteral("/go%1").arg(caseNumber);
            const QString host = row.redirect == Redirect::otherSite ? QStringLiteral("localhost")
                                                                     : QStringLiteral("127.0.0.1");
            server.add(request,
                { "text/plain", QByteArray(), 400, -1, false,
                    "Location: " + server.url(host, path).toLatin1() + "\r\n", "302 Found" });
        }

        QSignalSpy started(page, &QWebEnginePage::loadStarted);
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        controller.setUrlString(server.url(request).toString());
        controller.loadURL();
        // The page moves itself before its sheet comes.
        const int trickDelayMs = row.trick->leaving == Leaving::page ? row.delayMs : 0;
        page->runJavaScript(QStringLiteral("setTimeout(function () { %1; }, %2); 'ok'")
                                .arg(QString::fromLatin1(row.trick->script)
                                         .replace(QLatin1String("%REQUEST%"), request))
                                .arg(trickDelayMs),
            QWebEngineScript::MainWorld);
        UncoveredGrabs seen;
        // Shown from the load's start while the load's own document has not
        // confirmed: the page before or one it made (until what the load
        // brings was served and has parsed its title, which comes before its
        // confirmation), and a sandboxed one, whose words come late, until
        // the load's end.
        int shownForTheLoad = 0;
        const auto look = [&] {
            const bool broughtYet = server.served(path) > 0 && page->title() == QLatin1String("pw");
            if (seen.look(capture) && !started.isEmpty() && finished.isEmpty()
                && (!broughtYet || row.target->sandboxed))
                ++shownForTheLoad;
        };
        EXPECT_TRUE(waitUntil(
            [&] {
                look();
                return !finished.isEmpty() && (row.target->shows ? showsPage(controller) : controller.isCovered());
            },
            30000))
            << "never settled: checking " << controller.isChecking() << ", covered " << controller.isCovered();
        // Settled, it stays so for a while of grabs.
        const int settledAt = seen.grabs;
        ASSERT_TRUE(waitUntil(
            [&] {
                look();
                return seen.grabs >= settledAt + 10;
            },
            20000));
        EXPECT_EQ(shownForTheLoad, 0) << "the view showed in " << shownForTheLoad
                                      << " grabs while the load's document had not confirmed";
        EXPECT_EQ(seen.leaks, 0) << seen.leaks << " grabs show the secret (" << seen.mostInk << " dark pixels)";
        std::printf("%s: %d grabs, %d uncovered, shown for the load %d, at most %d dark pixels, title %s\n",
            qPrintable(row.name), seen.grabs, seen.uncovered, shownForTheLoad, seen.mostInk,
            qPrintable(page->title().left(40)));
        controller.setPrivacyMask(false);
    }
}

// Between asking for a load and the engine's saying it started (some tens of
// milliseconds), the page left may write a secret field or make a document
// holding one: a document made then is covered until it confirms its own
// mask, and shows the secret blurred at most; nothing it makes lifts the
// cover for the load. A seeded walk picks the trick and when it runs.
TEST_F(BlurUntilConfirmedSelfMadeDocumentsX11Test, ADocumentMadeAsTheLoadIsAskedStaysCovered)
{
    struct AskedTrick
    {
        const char *name;
        const char *script; // `secret`: the secret page's markup; %REQUEST%: the path asked for
    };
    const AskedTrick tricks[] = {
        { "DocumentOpen", "document.open(); document.write(secret); document.close()" },
        { "PushRequestThenDocumentOpen",
            "history.pushState(null, '', '%REQUEST%'); document.open(); document.write(secret); document.close()" },
        { "JavascriptAddress", "location.href = 'javascript:' + JSON.stringify(secret)" },
        { "DataAddress", "location.href = 'data:text/html,' + encodeURIComponent(secret)" },
        { "FieldWrittenInPlace",
            "document.body.insertAdjacentHTML('afterbegin', secret.slice(secret.indexOf('<input')))" },
        { "SameAddress", "location.href = '%REQUEST%'" },
    };
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/a.html"), { "text/html", kPageA });
    MaskedCompanionCapture capture(QSize(700, 360));
    WebCompanionController &controller = capture.controller;
    QWebEnginePage *page = capture.view()->page();
    const QString secretLiteral
        = QString::fromUtf8(QJsonDocument(QJsonArray { QString::fromLatin1(kSecretPage) }).toJson(QJsonDocument::Compact));
    QRandomGenerator random(7603);
    for (int round = 0; round < 12; ++round) {
        const AskedTrick &trick = tricks[round < int(std::size(tricks)) ? round : random.bounded(int(std::size(tricks)))];
        const int delayMs = round < int(std::size(tricks)) ? 0 : random.bounded(4) * 30;
        SCOPED_TRACE(QStringLiteral("%1 at %2 ms").arg(QLatin1String(trick.name)).arg(delayMs).toStdString());
        ASSERT_TRUE(showMasked(capture, server.url(QStringLiteral("/a.html")).toString(),
            [&] { return page->title() == QLatin1String("A"); }))
            << "page A does not show";
        const QString path = QStringLiteral("/asked%1").arg(round);
        server.add(path, { "text/html", kSecretPage, 1500 });
        QSignalSpy started(page, &QWebEnginePage::loadStarted);
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        // Sent to the page first, run there as the load is asked for.
        page->runJavaScript(QStringLiteral("var secret = %1[0]; setTimeout(function () { %2; }, %3); 'ok'")
                                .arg(secretLiteral, QString::fromLatin1(trick.script).replace(QLatin1String("%REQUEST%"), path))
                                .arg(delayMs),
            QWebEngineScript::MainWorld);
        controller.setUrlString(server.url(path).toString());
        controller.loadURL();
        UncoveredGrabs seen;
        // Settled once the load has ended and its page shows (masked).
        EXPECT_TRUE(waitUntil(
            [&] {
                seen.look(capture);
                return !finished.isEmpty() && showsPage(controller);
            },
            30000))
            << "never settled: checking " << controller.isChecking() << ", covered " << controller.isCovered();
        const int settledAt = seen.grabs;
        ASSERT_TRUE(waitUntil(
            [&] {
                seen.look(capture);
                return seen.grabs >= settledAt + 10;
            },
            20000));
        EXPECT_EQ(seen.leaks, 0) << seen.leaks << " grabs show the secret (" << seen.mostInk << " dark pixels)";
        std::printf("%s at %d ms: %d grabs, %d uncovered, started %d, at most %d dark pixels, title %s\n", trick.name,
            delayMs, seen.grabs, seen.uncovered, int(started.size()), seen.mostInk, qPrintable(page->title().left(40)));
        controller.setPrivacyMask(false);
    }
}
