#include "ChromiumDom.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/Grepped.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <string>
#include <vector>

// A seeded walk of hosts given a closed shadow root by realms the page-world
// script may never have opened: a new frame's first document reached by
// index, a `srcdoc` frame, a `javascript:` frame, a document the page makes
// itself, or a frame's document whose host is then adopted into the page;
// the root draws the host's text as discs (an inline style or a `<style>`),
// not at all (no slot), or plainly; the secret is the host's own text or a
// child's; the host or its parent is pinned. Where a current headless
// Chromium draws the secret as discs or not at all, neither the pin nor
// the session's events hold it; text it draws plainly stays in the pin.
namespace {

using namespace tandrel::test;

enum Realm { blankFrame, srcdocFrame, javascriptFrame, madeDocument, frameDocument, realms };
enum Root { discInline, discStyle, unslotted, plain, roots };
const char *const kRealmNames[] = { "blank-frame", "srcdoc-frame", "javascript-frame", "made-document", "frame-document" };
const char *const kRootNames[] = { "disc-inline", "disc-style", "unslotted", "plain" };

struct Variant
{
    Realm realm;
    Root root;
    bool inChild;
    bool pinParent;
    QByteArray secret;
};

QByteArray describe(const Variant &made)
{
    return QByteArray(kRealmNames[made.realm]) + "/" + kRootNames[made.root] + "/" + (made.inChild ? "child" : "own")
        + "/" + (made.pinParent ? "parent" : "host");
}

QByteArray rootMarkup(Root root)
{
    switch (root) {
    case discInline:
        return "<div style=\"-webkit-text-security:disc\"><slot></slot></div>";
    case discStyle:
        return "<style>div{-webkit-text-security:disc}</style><div><slot></slot></div>";
    case unslotted:
        return "<div>Drawn by the root alone</div>";
    case plain:
    case roots:
        break;
    }
    return "<div><slot></slot></div>";
}

// `made(w, there)` gives the host a closed root by `w`'s own attachShadow;
// given `there` (a document), the host is built in it and then put in place
// of the page's. `reference`: the page then measures how wide the engine
// draws the secret against the same letters in a plain span (discs are
// narrower, undrawn text has no width); the reference's copy alone has
// that span.
QByteArray pageOf(const Variant &made, bool reference)
{
    const QByteArray look = "font:bold 40px sans-serif;color:#000;margin:0";
    const QByteArray content = made.inChild ? "<b>" + made.secret + "</b>" : made.secret;
    const QByteArray measure = reference
        ? "var walk = document.createTreeWalker(host, NodeFilter.SHOW_TEXT); var t = walk.nextNode(); "
          "var range = document.createRange(); range.selectNodeContents(t); var drawn = "
          "range.getBoundingClientRect().width; var full = ref.getBoundingClientRect().width; document.title = "
          "'discs:' + (drawn === 0 ? 'undrawn' : drawn < full * 0.8 ? 'yes' : 'no');"
        : "document.title = 'ready';";
    QByteArray start;
    switch (made.realm) {
    case blankFrame:
        start = "made(window[window.length - 1]);";
        break;
    case srcdocFrame:
        start = "fr.srcdoc = '<script>parent.made(window)<\\/script>';";
        break;
    case javascriptFrame:
        start = "fr.src = 'javascript:\"<script>parent.made(window)<\\/script>\"';";
        break;
    case madeDocument:
        start = "made(window, document.implementation.createHTMLDocument(''));";
        break;
    case frameDocument:
        start = "var w = window[window.length - 1]; made(w, w.document);";
        break;
    case realms:
        break;
    }
    return "<!doctype html><html><head><title>start</title></head><body style=\"margin:0\"><section id=sec "
           "style=\"position:absolute;left:0;top:0;width:600px;padding:40px 0;background:#ccc\"><p id=h style=\""
        + look + "\">" + content + "</p></section><div style=\"position:absolute;top:200px\">"
        + (reference ? "<span id=ref style=\"" + look + "\">" + made.secret + "</span>" : QByteArray())
        + "</div><script>var inner = '" + rootMarkup(made.root)
        + "'; var once = false; function made(w, there) { if (once) return; once = true; var host = h; if (there) { "
          "host = there.createElement('p'); host.setAttribute('style', h.getAttribute('style')); host.innerHTML = "
          "h.innerHTML; } var r = w.Element.prototype.attachShadow.call(host, { mode: 'closed' }); r.innerHTML = "
          "inner; if (there) { h.replaceWith(host); host.id = 'h'; } "
        + measure
        + " } var fr = document.createElement('iframe'); fr.style.cssText = 'position:absolute;top:300px;width:10px;"
          "height:10px;border:0'; document.body.appendChild(fr); "
        + start + "</script></body></html>";
}

bool keptByBrowserReading(const QString &drawn) { return drawn == QLatin1String("no"); }

std::optional<QString> chromiumDraws(const Variant &made)
{
    const auto dom = chromiumDom({ { QStringLiteral("page.html"), pageOf(made, true) } });
    if (!dom)
        return std::nullopt;
    const int at = dom->indexOf(QStringLiteral("<title>discs:"));
    EXPECT_GE(at, 0) << describe(made).toStdString() << " " << dom->left(300).toStdString();
    if (at < 0)
        return std::nullopt;
    const int from = at + int(qstrlen("<title>discs:"));
    return dom->mid(from, dom->indexOf(QLatin1Char('<'), from) - from);
}

// Letters far wider than the disc the engine draws for each.
QByteArray wideLetters(QRandomGenerator &random)
{
    QByteArray letters;
    for (int i = 0; i < 16; ++i)
        letters += random.bounded(2) ? 'W' : 'M';
    return letters;
}

class PinsReadAsABrowserReadsUnseenRootsGuiTest : public WebCompanionFixture
{
};

} // namespace

TEST_F(PinsReadAsABrowserReadsUnseenRootsGuiTest, TextOfARootNoHookSawStaysOutOfPins)
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("TANDREL_UNSEEN_ROOTS_SEED").toUInt(&given);
    const quint32 used = given ? seed : QRandomGenerator::system()->generate();
    QRandomGenerator random(used);
    RecordProperty("seed", std::to_string(used));
    SCOPED_TRACE("TANDREL_UNSEEN_ROOTS_SEED=" + std::to_string(used));
    // Realms in turn from a seeded start, so that each run holds them all,
    // and one plain root beside them.
    const int firstRealm = random.bounded(int(realms));
    std::vector<Variant> variants;
    for (int i = 0; i < int(realms); ++i) {
        variants.push_back({ Realm((firstRealm + i) % int(realms)), Root(random.bounded(int(plain))),
            random.bounded(2) == 1, random.bounded(2) == 1, wideLetters(random) });
    }
    variants.push_back({ Realm(random.bounded(int(realms))), plain, random.bounded(2) == 1, random.bounded(2) == 1,
        "PLAINROOT" + QByteArray::number(random.bounded(1000, 9999)) });

    std::vector<bool> kept;
    for (const Variant &made : variants) {
        const auto drawn = chromiumDraws(made);
        const bool plainly = made.root == plain;
        if (drawn) {
            EXPECT_EQ(keptByBrowserReading(*drawn), plainly)
                << "what a current Chromium draws: " << describe(made).toStdString() << " " << drawn->toStdString();
        }
        kept.push_back(drawn ? keptByBrowserReading(*drawn) : plainly);
    }

    PageServer server;
    ASSERT_TRUE(server.isListening());
    for (size_t i = 0; i < variants.size(); ++i)
        server.add(QStringLiteral("/v%1.html").arg(i), { "text/html", pageOf(variants[i], false) });

    coordinator->startCaptureGeneric(SessionKind::workflow, std::nullopt);
    const Session session = waitForRecording();
    controller->setPrivacyMask(true);
    const QDir pins(session.filePath(QStringLiteral("pins")));
    const auto pinCount = [&] { return pins.entryList({ "pin-*.json" }, QDir::Files).size(); };
    for (size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(describe(variants[i]).toStdString());
        controller->setPinningMode(false);
        ASSERT_TRUE(load(server.url(QStringLiteral("/v%1.html").arg(i)).toString()));
        ASSERT_TRUE(waitUntil([&] { return controller->webView()->page()->title() == QLatin1String("ready"); }, 20000));
        controller->setPinningMode(true);
        ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
        ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
        QWidget *input = controller->webView()->focusProxy();
        // The section's padding above the host, or the host itself.
        const QPoint at(30, variants[i].pinParent ? 15 : 60);
        const int before = pinCount();
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitUntil([&] { return pinCount() > before; }, 20000));
    }
    stopAndWait();
    for (size_t i = 0; i < variants.size(); ++i) {
        const QString found = grepped(session.folder, QString::fromLatin1(variants[i].secret));
        if (!kept[i])
            EXPECT_EQ(found.toStdString(), "") << describe(variants[i]).toStdString();
        else
            EXPECT_TRUE(found.contains(QStringLiteral("pins/pin-")))
                << "plainly drawn text is kept: " << describe(variants[i]).toStdString() << " " << found.toStdString();
    }
}
