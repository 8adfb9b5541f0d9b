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

// A seeded walk of pages whose host's own text a shadow root draws as discs
// through a slot: the root open, closed, declared in markup (open or
// closed), nested in a closed custom element's root, or made by another
// realm's attachShadow; the discs from an inline style, a `<style>` in the
// root, the page's `::part()` rule or an adopted sheet; the host or its
// parent pinned. Where a current headless Chromium draws the text as discs,
// neither the pin nor the session's events hold it. Plain slotted text
// stays in the pin.
namespace {

using namespace tandrel::test;

enum Delivery { openRoot, closedRoot, declaredOpen, declaredClosed, nested, otherRealm, deliveries };
enum Discs { inlineStyle, rootStyle, part, adopted, discSources, none = discSources };
const char *const kDeliveryNames[] = { "open", "closed", "declared-open", "declared-closed", "nested", "other-realm" };
const char *const kDiscNames[] = { "inline", "style", "part", "adopted", "none" };

struct Variant
{
    Delivery delivery;
    Discs discs;
    bool pinParent;
    QByteArray secret;
};

QByteArray describe(const Variant &made)
{
    return QByteArray(kDeliveryNames[made.delivery]) + "/" + kDiscNames[made.discs] + "/"
        + (made.pinParent ? "parent" : "host");
}

QByteArray rootMarkup(const Variant &made)
{
    switch (made.discs) {
    case inlineStyle:
        return "<div style=\"-webkit-text-security:disc\"><slot></slot></div>";
    case rootStyle:
        return "<style>div{-webkit-text-security:disc}</style><div><slot></slot></div>";
    case part:
        return "<div part=w><slot></slot></div>";
    case adopted:
        // Declared roots adopt nothing: their sheet is a style of the root.
        if (made.delivery == declaredOpen || made.delivery == declaredClosed)
            return "<style>div{-webkit-text-security:disc}</style><div><slot></slot></div>";
        return "<div><slot></slot></div>";
    case none:
        break;
    }
    return "<div><slot></slot></div>";
}

// `reference`: the page measures, once its roots are made, how wide the
// engine draws the host's text against the same letters in a plain span
// (discs are narrower); the reference's own copy alone has that span.
QByteArray pageOf(const Variant &made, bool reference)
{
    const QByteArray look = "font:bold 40px sans-serif;color:#000;margin:0";
    const QByteArray inner = rootMarkup(made);
    const QByteArray adopt = made.discs == adopted ? "r.adoptedStyleSheets = [(function () { var s = new "
                                                     "CSSStyleSheet(); s.replaceSync('div{-webkit-text-security:disc}'); "
                                                     "return s; })()];"
                                                   : "";
    QByteArray declared;
    QByteArray script;
    switch (made.delivery) {
    case openRoot:
    case closedRoot:
        script = "var r = h.attachShadow({ mode: '" + QByteArray(made.delivery == openRoot ? "open" : "closed") + "' });"
            + adopt + "r.innerHTML = '" + inner + "';";
        break;
    case declaredOpen:
    case declaredClosed: {
        const QByteArray mode = made.delivery == declaredOpen ? "open" : "closed";
        declared = "<template shadowroot=" + mode + " shadowrootmode=" + mode + ">" + inner + "</template>";
        break;
    }
    case nested:
        script = "customElements.define('x-in', class extends HTMLElement { constructor() { super(); var r = "
                 "this.attachShadow({ mode: 'closed' }); "
            + adopt + "r.innerHTML = '" + inner
            + "'; } }); h.attachShadow({ mode: 'closed' }).innerHTML = '<x-in><slot></slot></x-in>';";
        break;
    case otherRealm:
        script = "var fr = document.createElement('iframe'); fr.style.display = 'none'; document.body.appendChild(fr); "
                 "var r = fr.contentWindow.Element.prototype.attachShadow.call(h, { mode: 'closed' });"
            + adopt + "r.innerHTML = '" + inner + "';";
        break;
    case deliveries:
        break;
    }
    const QByteArray measure = reference
        ? "<script>(function () { var t = [].find.call(h.childNodes, function (n) { return n.nodeType == 3; }); "
          "var range = document.createRange(); range.selectNodeContents(t); var drawn = "
          "range.getBoundingClientRect().width; var plain = ref.getBoundingClientRect().width; document.title = "
          "'discs:' + (drawn > 0 && drawn < plain * 0.8 ? 'yes' : 'no'); })()</script>"
        : QByteArray("<script>addEventListener('load', function () { document.title = 'ready'; })</script>");
    return "<!doctype html><html><head><title>start</title>"
        + QByteArray(made.discs == part ? "<style>#h::part(w){-webkit-text-security:disc}</style>" : "")
        + "</head><body style=\"margin:0\"><section id=sec style=\"position:absolute;left:0;top:0;width:600px;"
          "padding:40px 0;background:#ccc\"><p id=h style=\""
        + look + "\">" + declared + made.secret + "</p></section><div style=\"position:absolute;top:200px\">"
        + (reference ? "<span id=ref style=\"" + look + "\">" + made.secret + "</span>" : QByteArray())
        + "</div><script>" + script + "</script>" + measure + "</body></html>";
}

// A `::part()` rule of the page does not reach through a second root
// without the part passed on: there a browser draws the text plain.
bool drawnAsDiscs(const Variant &made)
{
    return made.discs != none && !(made.delivery == nested && made.discs == part);
}

std::optional<bool> chromiumDrawsDiscs(const Variant &made)
{
    const auto dom = chromiumDom({ { QStringLiteral("page.html"), pageOf(made, true) } });
    if (!dom)
        return std::nullopt;
    EXPECT_TRUE(dom->contains(QStringLiteral("<title>discs:"))) << dom->left(300).toStdString();
    return dom->contains(QStringLiteral("<title>discs:yes</title>"));
}

// Letters far wider than the disc the engine draws for each, so that a
// measure tells discs from text in any sans-serif font.
QByteArray wideLetters(QRandomGenerator &random)
{
    QByteArray letters;
    for (int i = 0; i < 16; ++i)
        letters += random.bounded(2) ? 'W' : 'M';
    return letters;
}

class PinsReadAsABrowserReadsSlottedTextGuiTest : public WebCompanionFixture
{
};

} // namespace

TEST_F(PinsReadAsABrowserReadsSlottedTextGuiTest, TextASlotDrawsAsDiscsStaysOutOfPins)
{
    bool given = false;
    const quint32 seed = qEnvironmentVariable("TANDREL_SLOTTED_TEXT_SEED").toUInt(&given);
    const quint32 used = given ? seed : QRandomGenerator::system()->generate();
    QRandomGenerator random(used);
    RecordProperty("seed", std::to_string(used));
    SCOPED_TRACE("TANDREL_SLOTTED_TEXT_SEED=" + std::to_string(used));
    // Deliveries in turn from a seeded start, so that each run holds them all.
    const int firstDelivery = random.bounded(int(deliveries));
    std::vector<Variant> variants;
    for (int i = 0; i < int(deliveries); ++i) {
        variants.push_back({ Delivery((firstDelivery + i) % int(deliveries)), Discs(random.bounded(int(discSources))),
            random.bounded(2) == 1, wideLetters(random) });
    }
    // Plain text through an open root's slot: the pin keeps it.
    variants.push_back({ openRoot, none, random.bounded(2) == 1, "PLAINSLOT" + QByteArray::number(random.bounded(1000, 9999)) });

    std::vector<bool> discs;
    for (const Variant &made : variants) {
        const auto reference = chromiumDrawsDiscs(made);
        if (reference) {
            EXPECT_EQ(*reference, drawnAsDiscs(made)) << "what a current Chromium draws: " << describe(made).toStdString();
        }
        discs.push_back(reference.value_or(drawnAsDiscs(made)));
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
        // The section's padding above the host, or the host's text.
        const QPoint at(30, variants[i].pinParent ? 15 : 60);
        const int before = pinCount();
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
        ASSERT_TRUE(waitUntil([&] { return pinCount() > before; }, 20000));
    }
    stopAndWait();
    for (size_t i = 0; i < variants.size(); ++i) {
        const QString found = grepped(session.folder, QString::fromLatin1(variants[i].secret));
        if (discs[i])
            EXPECT_EQ(found.toStdString(), "") << describe(variants[i]).toStdString();
        else
            EXPECT_TRUE(found.contains(QStringLiteral("pins/pin-")))
                << "plain slotted text is kept: " << describe(variants[i]).toStdString() << " " << found.toStdString();
    }
}
