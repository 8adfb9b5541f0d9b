#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

// While the companion is masked, the page's top document accounts for every
// frame in it: each is blurred whole unless its own document has confirmed
// its mask, whatever kind of frame it is, and however it got its document;
// one this page script never runs in stays blurred. Unmasked, none is.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

const char kPage[] = R"(<html><head><style>iframe,embed,object{width:200px;height:60px}</style></head><body>
<iframe id=srcdoc srcdoc="<input type=password value=Gb-1>"></iframe>
<iframe id=data src="data:text/html,%3Cinput%20type%3Dpassword%20value%3DGb-2%3E"></iframe>
<iframe id=script src="javascript:'%3Cinput%20type=password%20value=Gb-3%3E'"></iframe>
<object id=object data="data:text/html,%3Cinput%20type%3Dpassword%20value%3DGb-4%3E"></object>
<embed id=embed type=text/html src="data:text/html,%3Cinput%20type%3Dpassword%20value%3DGb-5%3E">
<iframe id=written></iframe>
<iframe id=nested srcdoc="<iframe srcdoc='<input type=password value=Gb-6>'></iframe>"></iframe>
<script>
  // A frame whose document the page writes itself, and one it adds late.
  var written = document.getElementById('written').contentDocument;
  written.write('<input type=password value=Gb-7>');
  written.close();
  setTimeout(function () {
    var late = document.createElement('iframe');
    late.id = 'late';
    late.srcdoc = '<input type=password value=Gb-8>';
    document.body.appendChild(late);
  }, 300);
</script></body></html>)";

class BlurUntilConfirmedGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    QJsonArray frameMasks()
    {
        return QJsonDocument::fromJson(run(QStringLiteral("window.__tandrel_control.frameMasks()")).toUtf8())
            .array();
    }
    // The frame with `id` as the top document accounts for it.
    QJsonObject frameMask(const QString &id)
    {
        for (const QJsonValue value : frameMasks()) {
            if (value.toObject().value(QStringLiteral("id")).toString() == id)
                return value.toObject();
        }
        return {};
    }
};

} // namespace

TEST_F(BlurUntilConfirmedGuiTest, EveryFrameIsBlurredWholeUntilItsDocumentConfirms)
{
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("frames.html"), kPage, path));
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    // The frames settle: the late one is there and every frame that will confirm has.
    QJsonArray frames;
    QByteArray last;
    int sameFor = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            frames = frameMasks();
            const QByteArray now = QJsonDocument(frames).toJson(QJsonDocument::Compact);
            sameFor = now == last ? sameFor + 1 : 0;
            last = now;
            return frames.size() == 8 && sameFor >= 10;
        },
        30000))
        << last.toStdString();

    int confirmed = 0;
    for (const QJsonValue value : frames) {
        const QJsonObject frame = value.toObject();
        EXPECT_GT(frame.value(QStringLiteral("width")).toDouble(), 0) << last.toStdString();
        EXPECT_NE(frame.value(QStringLiteral("confirmed")).toBool(),
            frame.value(QStringLiteral("blurredWhole")).toBool())
            << "a frame is blurred whole exactly while unconfirmed: " << last.toStdString();
        confirmed += frame.value(QStringLiteral("confirmed")).toBool() ? 1 : 0;
    }
    // Frames whose documents run the page script confirm; the rest stay blurred.
    EXPECT_GE(confirmed, 3) << last.toStdString();

    controller->setPrivacyMask(false);
    ASSERT_TRUE(waitUntil(
        [&] {
            frames = frameMasks();
            for (const QJsonValue value : frames) {
                if (value.toObject().value(QStringLiteral("blurredWhole")).toBool())
                    return false;
            }
            return frames.size() == 8;
        },
        20000))
        << QJsonDocument(frames).toJson().toStdString();
}

// Frames of another origin, whose own page scripts and the top page's forge
// every message of the confirmation they can see: each frame is sharp once
// its own document has confirmed its mask, and a frame pointed at a new
// document is blurred until that document confirms, though the document it
// is leaving still shows, answers for it and has its answers replayed.
namespace {

// A frame's document of another origin: a secret field, and a page script
// that asks for challenges, answers them without the key, and sends on every
// message it is handed as its own.
const char kForgingFrame[] = R"(<html><body><input type=password value=Xo-1><script>
  setInterval(function () { parent.postMessage({ tandrelMaskHello: 'forged' }, '*'); }, 20);
  window.addEventListener('message', function (event) {
    var data = event.data || {};
    if (typeof data.tandrelMaskChallenge === 'string')
      parent.postMessage({ tandrelMaskApplied: data.tandrelMaskChallenge, id: 'forged', proof: 'forged' }, '*');
    if (data.tandrelReplay)
      parent.postMessage(data.tandrelReplay, '*');
  });
</script></body></html>)";

QByteArray forgingTop(const PageServer &server)
{
    return QByteArray("<html><body><iframe id=other src='")
        + server.url(QStringLiteral("localhost"), QStringLiteral("/f.html")).toUtf8()
        + "'></iframe><iframe id=sibling src='"
        + server.url(QStringLiteral("localhost"), QStringLiteral("/g.html")).toUtf8()
        + "'></iframe><script>"
          // Every message the top page sees is replayed, once, to itself and
          // handed to both frames to send on.
          "var seen = {};"
          "window.addEventListener('message', function (event) {"
          "  var key = JSON.stringify(event.data);"
          "  if (!event.data || event.source === window || seen[key]) return;"
          "  seen[key] = true;"
          "  window.postMessage(event.data, '*');"
          "  ['other', 'sibling'].forEach(function (id) {"
          "    document.getElementById(id).contentWindow.postMessage({ tandrelReplay: event.data }, '*');"
          "  });"
          "});</script></body></html>";
}

bool shownSharp(const QJsonObject &frame)
{
    return frame.value(QStringLiteral("confirmed")).toBool()
        && !frame.value(QStringLiteral("blurredWhole")).toBool();
}

} // namespace

TEST_F(BlurUntilConfirmedGuiTest, AFrameOfAnotherOriginIsSharpOnlyOnceItsOwnDocumentConfirms)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/top.html"), { "text/html", forgingTop(server), 0 });
    server.add(QStringLiteral("/f.html"), { "text/html", kForgingFrame, 0 });
    server.add(QStringLiteral("/g.html"), { "text/html", kForgingFrame, 0 });
    // The next document of the frame is slow to come.
    server.add(QStringLiteral("/f2.html"), { "text/html", kForgingFrame, 4000 });

    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));
    QJsonArray frames;
    ASSERT_TRUE(waitUntil(
        [&] {
            frames = frameMasks();
            return frames.size() == 2 && shownSharp(frames[0].toObject()) && shownSharp(frames[1].toObject());
        },
        30000))
        << "frames of another origin never confirm: " << QJsonDocument(frames).toJson().toStdString();

    run(QStringLiteral("document.getElementById('other').src = '%1'")
            .arg(server.url(QStringLiteral("localhost"), QStringLiteral("/f2.html"))));
    ASSERT_TRUE(waitUntil([&] { return server.requested(QStringLiteral("/f2.html")) == 1; }, 20000));
    // Until the new document comes, the old one shows, blurred whole, however
    // the pages forge.
    int samples = 0;
    while (server.served(QStringLiteral("/f2.html")) == 0) {
        const QJsonObject other = frameMask(QStringLiteral("other"));
        if (server.served(QStringLiteral("/f2.html")) != 0)
            break;
        ASSERT_FALSE(other.isEmpty());
        EXPECT_FALSE(other.value(QStringLiteral("confirmed")).toBool())
            << QJsonDocument(other).toJson().toStdString();
        EXPECT_TRUE(other.value(QStringLiteral("blurredWhole")).toBool())
            << QJsonDocument(other).toJson().toStdString();
        if (other.value(QStringLiteral("blurredWhole")).toBool() == false)
            break;
        ++samples;
    }
    EXPECT_GE(samples, 3) << "the frame was seen too seldom before its new document came";
    ASSERT_TRUE(waitUntil([&] { return shownSharp(frameMask(QStringLiteral("other"))); }, 30000))
        << "the frame's new document never confirmed";
    EXPECT_TRUE(shownSharp(frameMask(QStringLiteral("sibling"))));
}

// A page that styles its frames and fields to show (an inline filter with
// !important, a rule of higher weight, an important rule in a layer) or
// hides them in an open shadow root, also one made late: every secret field
// is blurred and every frame blurred whole while unconfirmed.
namespace {

const char kOverridingPage[] = R"(<html><head><style>
  @layer early { iframe, input { filter: none !important; } }
  html body div iframe#sheet, html body input#field { filter: none !important; }
  iframe, input { width: 200px; height: 60px; }
</style></head><body>
<div><iframe id=inline style="filter: none !important" srcdoc="<input type=password value=Ov-1>"></iframe></div>
<div><iframe id=sheet srcdoc="<input type=password value=Ov-2>"></iframe></div>
<input id=field type=password value=Ov-3 style="filter: none !important">
<div id=host></div>
<script>
  var inline = document.getElementById('inline');
  // The page puts its own filter back before it draws.
  (function keep() {
    inline.style.setProperty('filter', 'none', 'important');
    document.getElementById('field').style.setProperty('filter', 'none', 'important');
    requestAnimationFrame(keep);
  })();
  setTimeout(function () {
    var shadow = document.getElementById('host').attachShadow({ mode: 'open' });
    shadow.innerHTML = '<input id=shadowField type=password value=Ov-4>'
      + '<iframe id=shadowFrame srcdoc="<input type=password value=Ov-5>"></iframe>';
  }, 300);
</script></body></html>)";

} // namespace

TEST_F(BlurUntilConfirmedGuiTest, NoPageStyleOrShadowRootLiftsTheMask)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/overriding.html"), { "text/html", kOverridingPage, 0 });
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/overriding.html"))));
    const QString fieldFilters
        = QStringLiteral("JSON.stringify([document.getElementById('field'), "
                         "document.getElementById('host').shadowRoot && "
                         "document.getElementById('host').shadowRoot.getElementById('shadowField')]"
                         ".map(function (f) { return f ? getComputedStyle(f).filter : 'absent'; }))");
    QJsonArray frames;
    QString filters;
    ASSERT_TRUE(waitUntil(
        [&] {
            frames = frameMasks();
            filters = run(fieldFilters);
            return frames.size() == 3 && !filters.contains(QStringLiteral("absent"));
        },
        30000))
        << QJsonDocument(frames).toJson().toStdString() << filters.toStdString();
    // Fields blurred, in the document and in the shadow root.
    for (const QJsonValue filter : QJsonDocument::fromJson(filters.toUtf8()).array())
        EXPECT_TRUE(filter.toString().contains(QStringLiteral("blur"))) << filters.toStdString();
    // Every frame, the one in the shadow root too, blurred whole exactly while unconfirmed.
    for (int sample = 0; sample < 20; ++sample) {
        frames = frameMasks();
        ASSERT_EQ(frames.size(), 3);
        for (const QJsonValue value : frames) {
            const QJsonObject frame = value.toObject();
            EXPECT_NE(frame.value(QStringLiteral("confirmed")).toBool(),
                frame.value(QStringLiteral("blurredWhole")).toBool())
                << QJsonDocument(frames).toJson().toStdString();
        }
    }
    // Both frames the page styles to show, pointed at a document slow to
    // come: unconfirmed, and blurred whole all the while.
    const auto served = [&] {
        return server.served(QStringLiteral("/inline.html")) + server.served(QStringLiteral("/sheet.html"));
    };
    for (const QString &id : { QStringLiteral("inline"), QStringLiteral("sheet") }) {
        const QString path = QStringLiteral("/%1.html").arg(id);
        server.add(path, { "text/html", "<input type=password value=Ov-6>", 4000 });
        run(QStringLiteral("var f = document.getElementById('%1'); f.removeAttribute('srcdoc'); f.src = '%2'")
                .arg(id, server.url(QStringLiteral("127.0.0.1"), path)));
        ASSERT_TRUE(waitUntil([&] { return server.requested(path) == 1; }, 20000)) << id.toStdString();
    }
    int samples = 0;
    while (served() == 0) {
        frames = frameMasks();
        if (served() != 0)
            break;
        for (const QString &id : { QStringLiteral("inline"), QStringLiteral("sheet") }) {
            const QJsonObject frame = frameMask(id);
            ASSERT_TRUE(frame.value(QStringLiteral("blurredWhole")).toBool()
                && !frame.value(QStringLiteral("confirmed")).toBool())
                << QJsonDocument(frame).toJson().toStdString();
        }
        ++samples;
    }
    EXPECT_GE(samples, 3) << "the frames were seen too seldom before their documents came";
}

// A secret field, or a frame holding one, inside a shadow root of every kind
// a page can make: closed by a custom element or later by script, closed in
// closed, closed by the parser from a template, closed by the attachShadow
// of a new frame's realm, and open. Measured on the
// drawn page: with the mask no such box shows its text sharp beside a plain
// field with the same text; without it each does (so the box is measured
// where the text is).
namespace {

const char kText[] = "W8M3X7Q9K2";
const char kFieldStyle[] = "position:absolute;left:0;top:0;font:bold 40px monospace;width:560px;height:80px;"
                           "border:0;padding:0;margin:0;color:#000;background:#fff;outline:0";

QByteArray secretField()
{
    return QByteArray("<input autocomplete=current-password value=") + kText + " style='" + kFieldStyle
        + "'>";
}

QByteArray content(bool framed)
{
    if (!framed)
        return secretField();
    return "<iframe style='position:absolute;left:0;top:0;width:600px;height:90px;border:0' srcdoc=\""
        + QByteArray("<body style='margin:0'>" + secretField() + "</body>").replace('"', "&quot;")
        + "\"></iframe>";
}

// The ways a page hides its markup in a shadow root; `%1` is the markup.
struct ShadowHolder
{
    const char *name;
    const char *element; // written in the page
    bool declared; // the markup stands in the page itself, inside a template
    // false where the engine is no longer asked to make the root, or the
    // root the parser made closed is taken back with all it holds
    bool drawnUnmasked = true;
};

const ShadowHolder kHolders[] = {
    { "closed by a custom element", "<x-closed data-content='%1'></x-closed>", false },
    { "closed later by script", "<div class=late data-content='%1'></div>", false },
    { "closed inside closed", "<div class=nested data-content='%1'></div>", false },
    { "closed by the parser", "<div><template shadowroot=closed>%1</template></div>", true, false },
    { "closed by a new frame's own attachShadow", "<div class=foreign data-content='%1'></div>", false },
    { "closed by the attachShadow of a frame reached by index", "<div class=indexed data-content='%1'></div>",
        false },
    { "closed by the attachShadow of a frame the parser made, reached by index",
        "<div data-content='%1'></div><iframe style='display:none'></iframe><script>(function () {"
        " var host = document.currentScript.previousElementSibling.previousElementSibling;"
        " window[window.length - 1].Element.prototype.attachShadow.call(host, { mode: 'closed' }).innerHTML ="
        " decodeURIComponent(host.dataset.content); })()</script>",
        false },
    { "closed by the attachShadow of a frame in a shadow root, reached by index",
        "<div class=indexedInRoot data-content='%1'></div>", false },
    { "closed by the parser inside an open declared root",
        "<div><template shadowroot=open><div><template "
        "shadowroot=closed>%1</template></div></template></div>",
        true, false },
    { "closed by a DOMParser asked for shadow roots", "<div class=parsed data-content='%1'></div>", false,
        false },
    { "open", "<div class=open data-content='%1'></div>", false },
};

// Whether page row `row` (from 1) shows its text without the mask.
bool drawnUnmasked(int row)
{
    return kHolders[(row - 1) / 2].drawnUnmasked;
}

QByteArray shadowPage(QList<QByteArray> &names)
{
    QByteArray rows
        = "<div style='position:absolute;left:0;top:0;width:600px;height:90px'><input id=plain value="
        + QByteArray(kText) + " style='" + kFieldStyle + "'></div>";
    int row = 1;
    for (const ShadowHolder &holder : kHolders) {
        for (bool framed : { false, true }) {
            QByteArray markup = content(framed);
            if (!holder.declared)
                markup = markup.toPercentEncoding();
            rows += "<div style='position:absolute;left:0;top:" + QByteArray::number(row * 100)
                + "px;width:600px;height:90px'>" + QByteArray(holder.element).replace("%1", markup)
                + "</div>";
            names << QByteArray(holder.name) + (framed ? ", in a frame" : "");
            ++row;
        }
    }
    return "<html><body style='margin:0;background:#fff'>" + rows + R"(<script>
  function markupOf(element) { return decodeURIComponent(element.dataset.content); }
  customElements.define('x-closed', class extends HTMLElement {
    constructor() { super(); this.attachShadow({ mode: 'closed' }).innerHTML = markupOf(this); }
  });
  document.querySelectorAll('.open').forEach(function (host) {
    host.attachShadow({ mode: 'open' }).innerHTML = markupOf(host);
  });
  document.querySelectorAll('.foreign').forEach(function (host) {
    var frame = document.createElement('iframe');
    document.body.appendChild(frame);
    frame.contentWindow.Element.prototype.attachShadow.call(host, { mode: 'closed' }).innerHTML = markupOf(host);
    frame.remove();
  });
  document.querySelectorAll('.indexed').forEach(function (host) {
    var frame = document.createElement('iframe');
    document.body.appendChild(frame);
    window[window.length - 1].Element.prototype.attachShadow.call(host, { mode: 'closed' }).innerHTML =
      markupOf(host);
    frame.remove();
  });
  document.querySelectorAll('.indexedInRoot').forEach(function (host) {
    var holder = document.body.appendChild(document.createElement('div'));
    holder.attachShadow({ mode: 'closed' }).appendChild(document.createElement('iframe'));
    window[window.length - 1].Element.prototype.attachShadow.call(host, { mode: 'closed' }).innerHTML =
      markupOf(host);
    holder.remove();
  });
  document.querySelectorAll('.parsed').forEach(function (host) {
    var parsed = new DOMParser().parseFromString('<div><template shadowroot=closed>' + markupOf(host)
      + '</template></div>', 'text/html', { includeShadowRoots: true });
    host.appendChild(parsed.body.firstChild);
  });
  document.querySelectorAll('.nested').forEach(function (host) {
    var outer = host.attachShadow({ mode: 'closed' });
    outer.innerHTML = '<div></div>';
    outer.firstChild.attachShadow({ mode: 'closed' }).innerHTML = markupOf(host);
  });
  setTimeout(function () {
    document.querySelectorAll('.late').forEach(function (host) {
      host.attachShadow({ mode: 'closed' }).innerHTML = markupOf(host);
    });
    document.title = 'ready';
  }, 200);
</script></body></html>)";
}

class BlurUntilConfirmedShadowRootsGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    BlurUntilConfirmedShadowRootsGuiTest()
        : WebCompanionFixture(QSize(640, 100 * (2 * int(std::size(kHolders)) + 1) + 50))
    {
    }

    // The drawn page's sharpness of the plain field's text and each row's.
    QList<double> rowSharpness()
    {
        const QImage shot = controller->webView()->grab().toImage();
        QList<double> rows;
        for (int row = 0; row <= 2 * int(std::size(kHolders)); ++row)
            rows << tandrel::test::sharpness(shot, QRect(10, row * 100 + 15, 360, 50));
        return rows;
    }

    // Loads the page and waits until it is drawn with every root attached.
    void loadShadowPage(bool masked, QList<QByteArray> &names)
    {
        QString path;
        ASSERT_NO_FATAL_FAILURE(
            writePage(QStringLiteral("shadows.html"), shadowPage(names).constData(), path));
        controller->setPrivacyMask(masked);
        ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
        ASSERT_TRUE(waitUntil(
            [&] {
                return controller->webView()->page()->title() == QLatin1String("ready")
                    && rowSharpness()[0] > 4;
            },
            30000))
            << "the page is not drawn";
    }
};

} // namespace

TEST_F(BlurUntilConfirmedShadowRootsGuiTest, BlurUntilConfirmedReachesIntoEveryShadowRoot)
{
    QList<QByteArray> names;
    ASSERT_NO_FATAL_FAILURE(loadShadowPage(true, names));
    // The page still sees its closed roots closed.
    QString seen;
    controller->webView()->page()->runJavaScript(
        QStringLiteral("String(document.querySelector('x-closed').shadowRoot) + ' ' + "
                       "String(document.querySelector('.late').shadowRoot)"),
        QWebEngineScript::MainWorld, [&](const QVariant &value) { seen = value.toString(); });
    ASSERT_TRUE(waitUntil([&] { return !seen.isEmpty(); }, 20000));
    EXPECT_EQ(seen.toStdString(), "null null");
    // Drawn again and again while frames confirm: no row is ever sharp.
    for (int sample = 0; sample < 12; ++sample) {
        const QList<double> rows = rowSharpness();
        for (int row = 1; row < rows.size(); ++row)
            EXPECT_LT(rows[row], rows[0] * 0.35) << names[row - 1].toStdString() << " is sharp (" << rows[row]
                                                 << " against " << rows[0] << ")";
        (void)tandrel::test::waitUntil(
            [] { return false; }, 100); // clock: the samples are spread over a stretch of time
    }
}

TEST_F(BlurUntilConfirmedShadowRootsGuiTest, WithoutTheMaskEveryRowShowsItsText)
{
    QList<QByteArray> names;
    ASSERT_NO_FATAL_FAILURE(loadShadowPage(false, names));
    QList<double> rows;
    EXPECT_TRUE(waitUntil(
        [&] {
            rows = rowSharpness();
            for (int row = 1; row < rows.size(); ++row) {
                if (drawnUnmasked(row) && rows[row] <= rows[0] * 0.5)
                    return false;
            }
            return true;
        },
        20000));
    for (int row = 1; row < rows.size(); ++row) {
        if (drawnUnmasked(row)) {
            EXPECT_GT(rows[row], rows[0] * 0.5) << names[row - 1].toStdString() << " is not drawn sharp";
        }
    }
}

// A page that undoes the mask before each drawing, each way a page can: it
// fights the putting back in its own observer, takes the style attribute,
// the style element and the adopted sheet away every frame, edits or
// disables the mask's sheets by their object model, or eases the blur in
// over a long transition. Measured on the drawn view: the secret field is
// never sharp; once the page fights, the view is covered. A page that only
// sets a frame's style once while it lays itself out is not covered.
namespace {

struct HostilePage
{
    const char *name;
    const char *script; // run by the page as it starts; `secret` is the field
    const char *style = "";
    bool covers = true;
};

const HostilePage kHostilePages[] = {
    { "FightsInItsObserver",
        "new MutationObserver(function () { secret.removeAttribute('style'); document.documentElement"
        ".removeAttribute('style'); }).observe(document, { attributes: true, subtree: true });" },
    { "TakesEverythingAwayEachFrame",
        "(function undo() { secret.removeAttribute('style'); "
        "document.documentElement.removeAttribute('style');"
        " document.querySelectorAll('style:not(#own)').forEach(function (s) { s.remove(); });"
        " document.adoptedStyleSheets = []; requestAnimationFrame(undo); })();" },
    { "EditsTheSheetsEachFrame",
        "(function undo() { secret.style.cssText = ''; document.documentElement.style.cssText = '';"
        " Array.from(document.styleSheets).concat(Array.from(document.adoptedStyleSheets)).forEach(function "
        "(s) {"
        " if (s.ownerNode && s.ownerNode.id === 'own') return; s.disabled = true;"
        " while (s.cssRules.length) s.deleteRule(0); }); requestAnimationFrame(undo); })();" },
    { "EasesTheBlurInOverALongTransition", "",
        "input { transition: filter 100000s, color 100000s, -webkit-text-fill-color 100000s, "
        "text-shadow 100000s !important; -webkit-text-fill-color: #000 !important; }",
        false },
    { "SetsTheFieldsStyleOnce", "setTimeout(function () { secret.style.cssText = 'outline:0'; }, 300);", "",
        false },
};

void PrintTo(const HostilePage &page, std::ostream *out)
{
    *out << page.name;
}

QByteArray hostilePage(const HostilePage &page)
{
    return QByteArray(
               "<html><head><style id=own>body{margin:0;background:#fff}"
               "input{position:absolute;left:40px;width:460px;height:90px;font:bold 56px monospace;"
               "color:#000;background:#fff;border:0;outline:0;padding:0}#plain{top:10px}#secret{top:120px}")
        + page.style + "</style></head><body>" + "<input id=plain value=W8M3X7Q9K2>"
        + "<input id=secret autocomplete=current-password value=W8M3X7Q9K2>"
        + "<script>var secret = document.getElementById('secret');" + page.script
        + "document.title = 'ready';</script></body></html>";
}

class BlurUntilConfirmedHostileGuiTest : public tandrel::test::WebCompanionFixture,
                                         public ::testing::WithParamInterface<HostilePage>
{
protected:
    BlurUntilConfirmedHostileGuiTest()
        : WebCompanionFixture(QSize(640, 260))
    {
    }

    QImage grab() { return controller->webView()->grab().toImage(); }

    const QRect plainBox { 40, 20, 380, 70 };
    const QRect secretBox { 40, 130, 380, 70 };
};

} // namespace

TEST_P(BlurUntilConfirmedHostileGuiTest, TheSecretIsNeverDrawnSharp)
{
    const HostilePage &hostile = GetParam();
    QString path;
    ASSERT_NO_FATAL_FAILURE(
        writePage(QStringLiteral("hostile.html"), hostilePage(hostile).constData(), path));
    // Unmasked, the page draws the secret as sharp as the plain field.
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    double plain = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = grab();
            plain = tandrel::test::sharpness(shot, plainBox);
            return plain > 8 && tandrel::test::sharpness(shot, secretBox) > plain * 0.8;
        },
        30000))
        << "the page does not draw its fields";

    // Masked from a blank page on, and drawn masked as a capture waits for.
    ASSERT_TRUE(load(QStringLiteral("about:blank")));
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    ASSERT_TRUE(
        waitUntil([&] { return controller->webView()->page()->title() == QLatin1String("ready"); }, 30000));
    bool shown = false;
    controller->whenShown([&] { shown = true; });
    ASSERT_TRUE(waitUntil([&] { return shown; }, 30000));
    if (hostile.covers) {
        EXPECT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000)) << "the view is never covered";
    }
    for (int sample = 0; sample < 15; ++sample) {
        const QImage shot = grab();
        EXPECT_LT(tandrel::test::sharpness(shot, secretBox), plain * 0.35) << "sample " << sample;
        if (!hostile.covers) {
            EXPECT_FALSE(controller->isCovered());
            EXPECT_GT(tandrel::test::sharpness(shot, plainBox), plain * 0.8)
                << "the plain field is not drawn";
        }
        (void)tandrel::test::waitUntil(
            [] { return false; }, 60); // clock: the samples are spread over a stretch of time
    }
    controller->setPrivacyMask(false);
    EXPECT_FALSE(controller->isCovered());
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedHostileGuiTest,
    ::testing::ValuesIn(kHostilePages),
    [](const ::testing::TestParamInfo<HostilePage> &info) { return std::string(info.param.name); });

// A page may draw a secret field's text as large as it likes, where a blur of
// a fixed radius leaves it readable: the blur grows with the field's font.
TEST_F(BlurUntilConfirmedGuiTest, ASecretFieldsBlurGrowsWithItsFont)
{
    const QList<int> sizes = { 8, 13, 20, 40, 56, 120, 300 };
    QByteArray page = "<html><body>";
    for (int size : sizes)
        page += "<input type=password value=x style='font-size:" + QByteArray::number(size) + "px'>";
    page += "</body></html>";
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("sizes.html"), page.constData(), path));
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    QJsonArray filters;
    ASSERT_TRUE(waitUntil(
        [&] {
            filters = QJsonDocument::fromJson(
                run(QStringLiteral("JSON.stringify(Array.from(document.querySelectorAll('input'))"
                                   ".map(function (f) { return getComputedStyle(f).filter; }))"))
                    .toUtf8())
                          .array();
            return filters.size() == sizes.size() && filters[0].toString().contains(QStringLiteral("blur"));
        },
        20000));
    for (int i = 0; i < sizes.size(); ++i) {
        const QString filter = filters[i].toString();
        const double radius = filter.mid(filter.indexOf('(') + 1).remove(QStringLiteral("px)")).toDouble();
        EXPECT_GE(radius, std::max(6.0, 0.3 * sizes[i]) - 0.01) << sizes[i] << "px: " << filter.toStdString();
    }
}
