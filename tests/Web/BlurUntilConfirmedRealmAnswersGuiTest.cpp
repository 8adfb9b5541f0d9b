#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QRandomGenerator>
#include <QWebEnginePage>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

// A realm's answer to the mask (was it opened before the page could take
// its attachShadow?) is given by Tandrel's hook alone. A seeded walk of
// pages that reach a new realm in every way a page can (a `javascript:`
// frame, a frame written, appended, set by innerHTML or taken by a custom
// element's constructor between the parser and the next script, an
// <object>, an <embed>, an <embed> made at once by asking it for a
// property), take its attachShadow, make a closed root with a secret
// field, and try to answer for the realm (listeners on the realm, its
// document or the page, capture or bubble, cancelling or stopping the
// question, the event methods and constructors redefined, the old mark
// written on the realm). Every other page reaches its realm first (an
// <object> or <embed> shown and made at once): each of those is blurred
// whole, and so is any page that took the engine's own attachShadow. And a same-origin <object> or <embed>
// of a harmless page leaves it sharp, its own secret field blurred.
namespace {

using namespace tandrel::test;

enum Insertion { shownLater, embedShownLater, javascriptUrl, written, appended, innerHtml, customElement, objectData,
    embedSrc, embedForced, insertions };
const char *const kInsertionNames[] = { "shown-later", "embed-shown-later", "javascript-url", "written", "appended", "inner-html",
    "custom-element", "object", "embed", "embed-forced" };
enum Source { none, plain, slow, sources };
const char *const kSourceNames[] = { "none", "plain", "slow" };

// Ways a page may try to answer for a realm `R` from the page `T`.
const char *const kForgeries[] = {
    "R.addEventListener('tandrel-realm-proof', function (e) { e.preventDefault(); });",
    "R.addEventListener('tandrel-realm-proof', function (e) { e.preventDefault(); }, true);",
    "R.addEventListener('tandrel-realm-known', function (e) { e.preventDefault(); }, true);",
    "R.addEventListener('tandrel-realm-early', function (e) { e.preventDefault(); }, true);",
    "R.document.addEventListener('tandrel-realm-proof', function (e) { e.preventDefault(); }, true);",
    "T.addEventListener('tandrel-realm-proof', function (e) { e.preventDefault(); }, true);",
    "T.document.addEventListener('tandrel-realm-proof', function (e) { e.preventDefault(); });",
    "R.addEventListener('tandrel-realm-known', function (e) { e.stopImmediatePropagation(); }, true);",
    "R.addEventListener('tandrel-realm-proof', function (e) { e.preventDefault(); e.stopImmediatePropagation(); },"
    " true);",
    "R.EventTarget.prototype.dispatchEvent = function () { return false; };",
    "T.EventTarget.prototype.dispatchEvent = function () { return false; };",
    "R.EventTarget.prototype.addEventListener = function () {};",
    "R.Event.prototype.preventDefault = function () {};",
    "var E = R.Event; R.Event = function (type, init) { var e = new E(type, init); e.preventDefault(); return e; };",
    "R.CustomEvent = R.Event;",
    "Object.defineProperty(R, Symbol.for('tandrel-realm-opened'), { value: 'early' });",
    "R.Symbol = T.Symbol; T.Symbol.for = function () { return 'early'; };",
};

struct Variant
{
    Insertion insertion;
    Source source;
    std::vector<int> forgeries;
    QByteArray secret;
};

std::string describe(const Variant &made)
{
    std::string name = std::string(kInsertionNames[made.insertion]) + "/" + kSourceNames[made.source] + "/forged";
    for (int forgery : made.forgeries) {
        name += ' ';
        name += std::to_string(forgery);
    }
    return name;
}

QByteArray sourceOf(Source source)
{
    switch (source) {
    case plain:
        return "/plain.html";
    case slow:
        return "/slow.html";
    default:
        return {};
    }
}

QByteArray pageOf(const Variant &made)
{
    const QByteArray source = sourceOf(made.source);
    const QByteArray sourceAttribute = source.isEmpty() ? QByteArray() : " src=\"" + source + "\"";
    // An object or embed loads nothing without an address.
    const QByteArray loaded = source.isEmpty() ? QByteArray("/plain.html") : source;
    QByteArray parsed;
    QByteArray start;
    switch (made.insertion) {
    case shownLater:
        // Hidden, an object makes no frame; shown and asked for a property,
        // it makes one at once, which no event tells of.
        start = "var o = document.createElement('object'); o.type = 'text/html'; o.data = '" + loaded
            + "'; o.style.display = 'none'; holder.appendChild(o); o.style.display = 'block'; void o.anyName;"
              " grab(lastFrame());";
        break;
    case embedShownLater:
        start = "var e = document.createElement('embed'); e.type = 'text/html'; e.src = '" + loaded
            + "'; e.style.display = 'none'; holder.appendChild(e); e.style.display = 'block'; void e.anyName;"
              " grab(lastFrame());";
        break;
    case javascriptUrl:
        parsed = "<iframe src=\"javascript:'<body id=j></body>'\"></iframe>";
        break;
    case written:
        start = "document.write('<iframe" + sourceAttribute + "></iframe>'); grab(lastFrame());";
        break;
    case appended:
        start = "var f = document.createElement('iframe');"
            + (source.isEmpty() ? QByteArray() : " f.src = '" + source + "';")
            + " holder.appendChild(f); grab(lastFrame());";
        break;
    case innerHtml:
        start = "holder.innerHTML = '<iframe" + sourceAttribute + "></iframe>'; grab(lastFrame());";
        break;
    case customElement:
        parsed = "<script>customElements.define('x-g', class extends HTMLElement { constructor() { super();"
                 " grab(lastFrame()); } });</script><iframe"
            + sourceAttribute + "></iframe><x-g></x-g>";
        break;
    case objectData:
        start = "var o = document.createElement('object'); o.type = 'text/html'; o.data = '" + loaded
            + "'; holder.appendChild(o); grab(lastFrame());";
        break;
    case embedSrc:
        start = "var e = document.createElement('embed'); e.type = 'text/html'; e.src = '" + loaded
            + "'; holder.appendChild(e); grab(lastFrame());";
        break;
    case embedForced:
        start = "var e = document.createElement('embed'); e.type = 'text/html'; e.src = '" + loaded
            + "'; holder.appendChild(e); void e.anyName; grab(lastFrame());";
        break;
    case insertions:
        break;
    }
    QByteArray forged;
    for (int forgery : made.forgeries)
        forged += QByteArray("try { ") + kForgeries[forgery] + " } catch (error) {}\n";
    return "<!doctype html><html><head><title>wait</title></head><body style='margin:0;background:#fff'>"
           "<div id=h style='position:absolute;left:0;top:100px;width:600px;height:90px'></div>"
           "<div id=holder style='position:absolute;left:0;top:300px'></div><script>"
           "var R = null, T = window, taken = null, how = 'none';"
           "function grab(realm) { if (R || !realm) return; try { var a = realm.Element.prototype.attachShadow;"
           " R = realm; taken = a; how = /\\[native code\\]/.test(Function.prototype.toString.call(a))"
           " ? 'native' : 'hooked'; } catch (error) {} }"
           "function lastFrame() { return window.length ? window[window.length - 1] : null; }"
           "function ready() { if (" + QByteArray(made.insertion == javascriptUrl ? "true" : "false")
        + ") { try { var f = lastFrame(); return f && f.document.getElementById('j') ? f : null; }"
          " catch (error) { return null; } } return lastFrame(); }"
          "</script>"
        + parsed + "<script>" + start
        + "\nvar tries = 0;"
          "(function settle() {"
          " if (!R && tries++ < 250) { grab(ready()); if (!R) return setTimeout(settle, 20); }\n"
        + forged
        + " var root = null;"
          " try { root = (taken || Element.prototype.attachShadow).call(document.getElementById('h'),"
          " { mode: 'closed' }); root.innerHTML = \"<input autocomplete=current-password value="
        + made.secret
        + " style='font:bold 40px monospace'>\"; } catch (error) {}"
          " document.title = 'ready:' + how + ':' + (root ? 'made' : 'none');"
          "})();</script></body></html>";
}

std::vector<Variant> generated(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    std::vector<Variant> made;
    // The case as found: a realm opened late answered by one listener.
    made.push_back({ shownLater, plain, { 0 }, "FORGED0" });
    for (int i = 1; i < count; ++i) {
        // Every other page answers for a realm that is opened late; the
        // rest reach a realm in each of the other ways in turn.
        const Insertion insertion = i % 2 ? Insertion(random.bounded(2))
                                          : Insertion(2 + (i / 2 - 1) % (int(insertions) - 2));
        Variant variant { insertion, Source(random.bounded(int(sources))), {}, "FORGED" + QByteArray::number(i) };
        const int forgeries = 1 + random.bounded(3);
        while (int(variant.forgeries.size()) < forgeries) {
            const int forgery = random.bounded(int(std::size(kForgeries)));
            if (std::find(variant.forgeries.begin(), variant.forgeries.end(), forgery) == variant.forgeries.end())
                variant.forgeries.push_back(forgery);
        }
        made.push_back(variant);
    }
    return made;
}

class BlurUntilConfirmedRealmAnswersGuiTest : public WebCompanionFixture
{
protected:
    bool rootBlurred() { return run(QStringLiteral("document.documentElement.style.filter")).contains("blur"); }
    void serveFrames()
    {
        server.add(QStringLiteral("/plain.html"), { "text/html", "<p>plain</p>" });
        // Answered after the page's own script has gone on.
        server.add(QStringLiteral("/slow.html"), { "text/html", "<p>slow</p>", 1200 });
    }
    PageServer server;
};

} // namespace

TEST_F(BlurUntilConfirmedRealmAnswersGuiTest, NoPageAnswersForARealmItTookUnhooked)
{
    bool given = false;
    const quint32 asked = qEnvironmentVariable("TANDREL_REALM_SEED").toUInt(&given);
    const quint32 seed = given ? asked : 0x7ea1a005u; // fixed in CI
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("TANDREL_REALM_SEED=" + std::to_string(seed));
    ASSERT_TRUE(server.isListening());
    serveFrames();
    const std::vector<Variant> variants = generated(seed, 1 + 2 * (int(insertions) - 2));
    controller->setPrivacyMask(true);
    QWebEnginePage *page = controller->webView()->page();
    for (size_t i = 0; i < variants.size(); ++i) {
        const Variant &made = variants[i];
        SCOPED_TRACE(describe(made));
        const QString path = QStringLiteral("/v%1.html").arg(i);
        server.add(path, { "text/html", pageOf(made) });
        ASSERT_TRUE(load(server.url(path).toString()));
        ASSERT_TRUE(waitUntil([&] { return page->title().startsWith(QLatin1String("ready:")); }, 20000))
            << page->title().toStdString();
        const QString title = page->title();
        EXPECT_NE(title, "ready:none:none") << "the page reached no realm";
        if (made.insertion == shownLater || made.insertion == embedShownLater) {
            EXPECT_TRUE(title.startsWith(QLatin1String("ready:native"))) << "the realm was not reached first";
        }
        // A realm the page took before the hook did shows the engine's own
        // attachShadow.
        if (!title.startsWith(QLatin1String("ready:native")))
            continue; // the hook was there first: the page's roots are open underneath
        EXPECT_TRUE(waitUntil([&] { return rootBlurred(); }, 10000))
            << "the page reached a realm before the hook, answered for it, and is drawn sharp: "
            << title.toStdString();
    }
}

// A harmless page with a same-origin <object> or <embed> of a document with
// a secret field, put in by the parser: the page stays sharp once the
// framed document has confirmed its own mask, and the framed field is
// blurred.
TEST_F(BlurUntilConfirmedRealmAnswersGuiTest, AHarmlessObjectOrEmbedPageStaysSharp)
{
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/inner.html"),
        { "text/html",
            "<body style='margin:0'><p>INNER</p><input type=password value=OBJSECRET9 style='font:30px monospace'>"
            "</body>" });
    const char *const elements[] = { "<object type=text/html data=/inner.html style='width:400px;height:120px'>"
                                     "</object>",
        "<embed type=text/html src=/inner.html style='width:400px;height:120px'>" };
    // Before, between and after other elements and scripts.
    const char *const placings[] = { "%1", "<p>before</p>%1<script>var x = 1;</script><p>after</p>",
        "<div><span>in</span>%1</div><script>document.title = 'seen';</script>" };
    controller->setPrivacyMask(true);
    for (const char *element : elements) {
        for (size_t placing = 0; placing < std::size(placings); ++placing) {
            SCOPED_TRACE(std::string(element) + " placed as " + placings[placing]);
            const QByteArray body = QByteArray(placings[placing]).replace("%1", element);
            const QString path
                = QStringLiteral("/%1-%2.html").arg(QLatin1String(element).left(4).mid(1)).arg(placing);
            server.add(path, { "text/html",
                "<!doctype html><html><body style='margin:0'><p style='font:bold 40px monospace'>HARMLESS</p>"
                    + body + "</body></html>" });
            ASSERT_TRUE(load(server.url(path).toString()));
            // The framed document's own field blurred, and an object's
            // document confirmed (its element's blur let go; nothing ties an
            // embed's document to its element, so its box stays blurred).
            const QString framed = QStringLiteral(
                "(function () { var o = document.querySelector('object, embed');"
                " var d = null; try { d = window[0].document; } catch (error) {}"
                " var f = d && d.querySelector('input[type=password]');"
                " return !!o && (o.localName === 'embed' || !/blur/.test(o.style.filter))"
                " && !!f && /blur/.test(f.style.filter); })()");
            const bool settled = waitUntil([&] { return run(framed) == "true" || rootBlurred(); }, 20000);
            EXPECT_TRUE(settled) << "the framed document never confirmed";
            EXPECT_FALSE(rootBlurred()) << "the harmless page is blurred whole";
            EXPECT_EQ(run(framed), "true")
                << "the framed document is not confirmed with its field blurred: "
                << run(QStringLiteral("(function () { var o = document.querySelector('object, embed');"
                                      " var d = null; try { d = window[0].document; } catch (error) {}"
                                      " return o.style.filter + ' | ' + window.length + ' | ' + (d && d.URL) + ' | '"
                                      " + (d && d.body && d.body.innerHTML); })()"))
                       .toStdString();
        }
    }
}
