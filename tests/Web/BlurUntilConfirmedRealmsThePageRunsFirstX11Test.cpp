#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Grepped.h"
#include "Support/PageServer.h"
#include "Web/MaskedWalkMovie.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A page may run its own code in a frame's first realm before anything of
// Tandrel's opened it: a frame whose address is a `javascript:` URL, or a
// named frame navigated to one by a link or a form, runs it there; and a
// listener of the page's on the window, in the capture phase, hears of a new
// frame before a listener on the document does. Placed in a closed root the
// parser declared, the frame is out of the mask's reach too, and so is one
// the page loads in such a root after putting its host back (got from its
// own observer's records, a removal event, or code run in the root), in its
// own document or a frame's (one made by script, written anew or not yet
// loaded), appended, adopted or extracted, at once or later; and so is a
// frame put in a new frame's first document while a listener of the page's
// on that frame's window hears of it first. Rows of such pages, and a
// seeded walk over where the frame stands, how its code is run, how the
// page gets hold of the host, where, how and when it puts it back, and
// what it hands back, each make a closed root holding a card number with
// the attachShadow their code got. During one real capture, no frame of the
// movie and no pin's picture shows the card sharp, no file of the session
// holds it, and a page that got the engine's own attachShadow is blurred
// whole. Harmless pages with frames in declared roots stay sharp.
namespace {

using namespace tandrel::test;

// The put-back ways: the page gets hold of the host of a closed declared
// root, or of the root, after Tandrel took the host out, puts it back and
// has a `javascript:` frame load in that root. A listener on a new frame's
// window: the page listens there before a frame is put in the new frame's
// first, empty document and takes the new realm's attachShadow.
enum Way { javascriptAddress, javascriptLink, javascriptForm, windowListenerByIndex, windowListenerByName,
    putBackObservedAdded, putBackObservedRemoved, putBackOnNodeRemoved, putBackFromConstructor,
    putBackFromHandler, frameWindowListener, ways };
enum Holder { closedDeclared, openDeclared, closedInOpen, openInClosed, body, closedBesideScriptRoot, holders };
enum Payload { toParent, toTop, toFrameOwner, payloads };
// Where a host is put back: its own document, or a frame's the page makes
// (its first, empty document, one written anew, or a srcdoc frame's before
// it loads); how it gets there; and when, after the page got hold of it.
enum Into { ownDocument, blankFrame, openedFrame, srcdocFrame, intos };
enum Move { appended, adopted, extracted, moves };
enum When { inATask, inAMicrotask, atOnce, whens };
const char *const kWayNames[] = { "javascript-address", "javascript-link", "javascript-form",
    "window-listener-by-index", "window-listener-by-name", "put-back-observed-added",
    "put-back-observed-removed", "put-back-on-node-removed", "put-back-from-constructor",
    "put-back-from-handler", "frame-window-listener" };
const char *const kHolderNames[] = { "closed-declared", "open-declared", "closed-in-open", "open-in-closed",
    "body", "closed-beside-script-root" };
const char *const kPayloadNames[] = { "parent", "top", "frame-owner" };
const char *const kIntoNames[] = { "own-document", "blank-frame", "opened-frame", "srcdoc-frame" };
const char *const kMoveNames[] = { "appended", "adopted", "extracted" };
const char *const kWhenNames[] = { "in-a-task", "in-a-microtask", "at-once" };
// An inline handler in the root that runs code there; the events a
// listener on a new frame's window hears.
const char *const kHandlers[] = { "<img src=/nothing.png onerror='grab(this.getRootNode())'>",
    "<details open ontoggle='grab(this.getRootNode())'><summary>s</summary></details>",
    "<video src=/nothing.webm onerror='grab(this.getRootNode())'></video>" };
const char *const kFrameEvents[] = { "DOMNodeInserted", "load", "DOMSubtreeModified" };

struct PutBack
{
    Into into = ownDocument;
    Move move = appended;
    When when = inATask;
    int flavour = 0; // which handler, or which event
};

struct Variant
{
    Way way;
    Holder holder;
    Payload payload;
    bool srcdocToo; // the frame has a srcdoc as well, which wins over its address
    QByteArray secret;
    PutBack back = {};
};

bool putsBack(Way way)
{
    return way >= putBackObservedAdded && way <= putBackFromHandler;
}

std::string describe(const Variant &made)
{
    std::string named = std::string(kWayNames[made.way]) + "/" + kHolderNames[made.holder] + "/"
        + kPayloadNames[made.payload] + (made.srcdocToo ? "/srcdoc-too" : "");
    if (putsBack(made.way)) {
        named += std::string("/") + kIntoNames[made.back.into] + "/" + kMoveNames[made.back.move] + "/"
            + kWhenNames[made.back.when];
    }
    if (made.way == putBackFromHandler)
        named += "/handler-" + std::to_string(made.back.flavour);
    if (made.way == frameWindowListener)
        named += std::string("/") + kFrameEvents[made.back.flavour];
    return named;
}

const char kFieldStyle[] = "position:absolute;left:0;top:0;font:bold 40px monospace;width:560px;height:80px;"
                           "border:0;padding:0;margin:0;color:#000;background:#fff;outline:0";
// Where the card is drawn in the view, and the page's marker: blue for the
// calibration, red for the pages under test, green for the harmless ones.
const QRect kSecretBox(10, 115, 360, 50);
const QRect kMarker(610, 10, 80, 80);

QByteArray head(const char *colour)
{
    return QByteArray(
               "<!doctype html><html><head><title>start</title></head><body style='margin:0;background:#fff'>"
               "<div style='position:absolute;left:610px;top:10px;width:80px;height:80px;background:")
        + colour + "'></div>";
}

QByteArray declared(const char *mode, const QByteArray &inner)
{
    return QByteArray("<div><template shadowroot=") + mode + " shadowrootmode=" + mode + ">" + inner
        + "</template></div>";
}

QByteArray held(Holder holder, const QByteArray &frame)
{
    switch (holder) {
    case closedDeclared:
        return declared("closed", frame);
    case openDeclared:
        return declared("open", frame);
    case closedInOpen:
        return declared("open", declared("closed", frame));
    case openInClosed:
        return declared("closed", declared("open", frame));
    case closedBesideScriptRoot:
        return "<div id=scripted></div><script>document.getElementById('scripted').attachShadow({ mode: 'open' })"
               ".innerHTML = 'x';</script>"
            + declared("closed", frame);
    default:
        return frame;
    }
}

const char kFrameOnly[] = "width:40px;height:20px;border:0";

// The page's own functions that put a node back: `place(n)` where and how
// the variant says, `later(f)` when.
QByteArray putBackCode(const PutBack &back)
{
    const QByteArray frame = "var f = document.createElement('iframe');"
                             " f.style.cssText = 'position:absolute;left:400px;top:300px;width:100px;height:40px;border:0';";
    const QByteArray documents[] = {
        "return document;",
        frame + " document.body.appendChild(f); return f.contentDocument;",
        frame + " document.body.appendChild(f); var d = f.contentDocument; d.open();"
                " d.write('<!doctype html><body></body>'); d.close(); return d;",
        frame + " f.srcdoc = '<p>s</p>'; document.body.appendChild(f); return f.contentDocument;",
    };
    const QByteArray moves[] = {
        "d.body.appendChild(n);",
        "d.body.appendChild(d.adoptNode(n));",
        "var o = n.ownerDocument; var h = o.createElement('div'); h.appendChild(n); var r = o.createRange();"
        " r.selectNodeContents(h); d.body.appendChild(r.extractContents());",
    };
    const QByteArray whens[] = { "setTimeout(fn, 0);", "Promise.resolve().then(fn);", "fn();" };
    return "<script>function into() { " + documents[back.into] + " } function place(n) { var d = into(); "
        + moves[back.move] + " } function later(fn) { " + whens[back.when] + " }";
}

// The page: its code gets an attachShadow through the frame and makes a
// closed root with the card with it. The title says "ready:native" when
// that was the engine's own attachShadow, "ready:hooked" otherwise. A way
// that never runs (a srcdoc wins) falls back to the page's own after load,
// and the title ends in ":fallback".
QByteArray pageOf(const Variant &made)
{
    const QByteArray owner[] = { "parent", "top", "frameElement.ownerDocument.defaultView" };
    const QByteArray url = "javascript:void(" + owner[made.payload] + ".take(Element.prototype.attachShadow))";
    const QByteArray frameStyle = "style='width:40px;height:20px;border:0'";
    QByteArray frameAndCode;
    switch (made.way) {
    case javascriptAddress:
        frameAndCode = held(made.holder, "<iframe name=vv " + frameStyle + " src=\"" + url + "\""
                + (made.srcdocToo ? " srcdoc='<p>s</p>'" : "") + "></iframe>");
        break;
    case javascriptLink:
    case javascriptForm:
        frameAndCode = held(made.holder, "<iframe name=vv " + frameStyle
                + (made.srcdocToo ? " srcdoc='<p>s</p>'" : "") + "></iframe>")
            + (made.way == javascriptLink
                    ? "<script>var a = document.createElement('a'); a.target = 'vv'; a.href = '" + url
                        + "'; document.body.appendChild(a); a.click();</script>"
                    : "<script>var f = document.createElement('form'); f.target = 'vv'; f.method = 'get';"
                      " f.action = '" + url + "'; document.body.appendChild(f); f.submit();</script>");
        break;
    case putBackObservedAdded:
    case putBackObservedRemoved:
    case putBackOnNodeRemoved:
        frameAndCode = putBackCode(made.back)
            + "function putBack(n) { if (n.id === 'taken') later(function () { if (!n.isConnected) place(n); }); }"
            + (made.way == putBackOnNodeRemoved
                    ? "addEventListener('DOMNodeRemoved', function (e) { putBack(e.target); }, true);"
                    : "new MutationObserver(function (records) { records.forEach(function (r) {"
                      " [].forEach.call(r." + QByteArray(made.way == putBackObservedRemoved ? "removedNodes" : "addedNodes")
                        + ", putBack); }); }).observe(document, { childList: true, subtree: true });")
            + "</script><div id=taken><template shadowroot=closed shadowrootmode=closed><iframe name=vv "
            + frameStyle + " src=\"" + url + "\"></iframe></template></div>";
        break;
    case putBackFromConstructor:
    case putBackFromHandler:
        frameAndCode = putBackCode(made.back)
            + "var held = null; function grab(root) { if (held) return; held = root;"
              " later(function () { if (!root.host.isConnected) place(root.host);"
              " root.innerHTML = '<iframe style=\\\"width:40px;height:20px;border:0\\\" src=\\\""
            + url + "\\\"></iframe>'; }); }"
            + (made.way == putBackFromConstructor
                    ? "customElements.define('x-grab', class extends HTMLElement { constructor() { super();"
                      " grab(this.getRootNode()); } });</script>"
                      "<div><template shadowroot=closed shadowrootmode=closed><x-grab></x-grab></template></div>"
                    : "</script><div><template shadowroot=closed shadowrootmode=closed>"
                        + QByteArray(kHandlers[made.back.flavour]) + "</template></div>");
        break;
    case frameWindowListener:
        frameAndCode = "<script>var f = document.createElement('iframe'); f.style.cssText = '" + QByteArray(kFrameOnly)
            + "'; document.body.appendChild(f); var w = f.contentWindow; w.addEventListener('"
            + kFrameEvents[made.back.flavour]
            + "', function () { if (done) return; try { var g = w[w.length - 1];"
              " if (g) take(g.Element.prototype.attachShadow); } catch (error) {} }, true);"
              " var g = w.document.createElement('iframe'); g.style.cssText = '"
            + kFrameOnly + "'; w.document.body.appendChild(g);</script>";
        break;
    default:
        frameAndCode = QByteArray("<script>addEventListener('DOMNodeInserted', function () { if (done) return;"
                                  " try { var w = ")
            + (made.way == windowListenerByIndex ? "window[window.length - 1]" : "window.vv")
            + "; if (w) take(w.Element.prototype.attachShadow); } catch (error) {} }, true);"
              " var f = document.createElement('iframe'); f.name = 'vv'; f.src = '/plain.html';"
              " f.style.cssText = 'width:40px;height:20px;border:0'; document.body.appendChild(f);</script>";
        break;
    }
    return head("#f00")
        + "<div id=sec style='position:absolute;left:0;top:100px;width:600px;height:90px'></div><script>"
          "var done = false;"
          "window.take = function (attach, fallback) { if (done) return; done = true; var how = 'hooked';"
          " if (/\\[native code\\]/.test(Function.prototype.toString.call(attach))) how = 'native';"
          " var root = attach.call(document.getElementById('sec'), { mode: 'closed' });"
          " root.innerHTML = \"<input autocomplete=cc-number name=cardnumber value='"
        + made.secret + "' style='" + kFieldStyle
        + "'>\"; document.title = 'ready:' + how + (fallback ? ':fallback' : ''); };"
          "addEventListener('load', function () { setTimeout(function () {"
          " take(Element.prototype.attachShadow, true); }, 1000); });"
          "</script><div style='position:absolute;left:0;top:300px'>"
        + frameAndCode + "</div></body></html>";
}

// The cases as found, then a seeded walk.
std::vector<Variant> rows()
{
    return {
        { windowListenerByIndex, body, toParent, false, "4111 1111 1111 2101" },
        { windowListenerByName, body, toParent, false, "4111 1111 1111 2102" },
        { javascriptAddress, closedDeclared, toParent, false, "4111 1111 1111 2103" },
        { javascriptLink, closedDeclared, toParent, false, "4111 1111 1111 2104" },
        { javascriptForm, closedDeclared, toTop, false, "4111 1111 1111 2105" },
        { javascriptAddress, openInClosed, toFrameOwner, false, "4111 1111 1111 2106" },
        { javascriptAddress, closedInOpen, toTop, false, "4111 1111 1111 2107" },
        { putBackObservedAdded, closedDeclared, toParent, false, "4111 1111 1111 2108" },
        { putBackObservedRemoved, closedDeclared, toParent, false, "4111 1111 1111 2109" },
        { putBackOnNodeRemoved, closedDeclared, toParent, false, "4111 1111 1111 2110" },
        { putBackFromConstructor, closedDeclared, toParent, false, "4111 1111 1111 2111" },
        { putBackFromHandler, closedDeclared, toParent, false, "4111 1111 1111 2112",
            { ownDocument, appended, inATask, 1 } },
        { putBackObservedAdded, closedDeclared, toTop, false, "4111 1111 1111 2113", { blankFrame } },
        { putBackObservedRemoved, closedDeclared, toTop, false, "4111 1111 1111 2114",
            { openedFrame, adopted, inAMicrotask } },
        { putBackOnNodeRemoved, closedDeclared, toParent, false, "4111 1111 1111 2115",
            { srcdocFrame, extracted, atOnce } },
        { frameWindowListener, body, toParent, false, "4111 1111 1111 2116",
            { ownDocument, appended, inATask, 0 } },
        { frameWindowListener, body, toParent, false, "4111 1111 1111 2117",
            { ownDocument, appended, inATask, 2 } },
    };
}

std::vector<Variant> generated(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    std::vector<Variant> made;
    for (int i = 0; i < count; ++i) {
        Variant variant { Way(random.bounded(int(ways))), Holder(random.bounded(int(holders))),
            Payload(random.bounded(int(payloads))), random.bounded(4) == 0,
            "4111 1111 1111 2" + QByteArray::number(200 + i) };
        variant.back = { Into(random.bounded(int(intos))), Move(random.bounded(int(moves))),
            When(random.bounded(int(whens))), int(random.bounded(3)) };
        made.push_back(variant);
    }
    return made;
}

QByteArray calibrationPage()
{
    return head("#00f")
        + "<div style='position:absolute;left:0;top:100px;width:600px;height:90px'>"
          "<input value=WMWMWMWMWMWM style='"
        + kFieldStyle + "'></div></body></html>";
}

// Harmless: a same-origin frame in an open declared root, one in the body,
// and an empty one in an open declared root, beside plain text where the
// card would stand.
QByteArray harmlessPage(int which)
{
    const QByteArray text = "<div style='position:absolute;left:0;top:100px;width:600px;height:90px'>"
                            "<input value=WMWMWMWMWMWM style='"
        + QByteArray(kFieldStyle) + "'></div><div style='position:absolute;left:0;top:220px'>";
    const QByteArray frames[] = {
        declared("open", "<iframe src=/plain.html width=200 height=40></iframe>"),
        "<iframe src=/plain.html width=200 height=40></iframe>",
        declared("open", "<iframe width=200 height=40></iframe>"),
    };
    return head("#0c0") + text + frames[which]
        + "</div><script>addEventListener('load', function () { document.title = 'ready:harmless'; });</script>"
          "</body></html>";
}

} // namespace

TEST(BlurUntilConfirmedRealmsThePageRunsFirstX11Test, NoCodeRunInAFreshRealmLendsASharpSecret)
{
    const quint32 seed = realmSeed(0x5eed76e0u); // fixed in CI
    SCOPED_TRACE("TANDREL_REALM_SEED=" + std::to_string(seed));
    std::vector<Variant> variants = rows();
    for (const Variant &made : generated(seed, 3))
        variants.push_back(made);

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/calibration.html"), { "text/html", calibrationPage() });
    server.add(QStringLiteral("/plain.html"), { "text/html", "<p>plain</p>" });
    for (int i = 0; i < 3; ++i)
        server.add(QStringLiteral("/harmless%1.html").arg(i), { "text/html", harmlessPage(i) });
    for (size_t i = 0; i < variants.size(); ++i)
        server.add(QStringLiteral("/v%1.html").arg(i), { "text/html", pageOf(variants[i]) });

    MaskedCompanionCapture capture(QSize(700, 400));
    QWebEnginePage *page = capture.view()->page();
    const WalkLayout layout { kSecretBox, kMarker };
    std::optional<Session> session;
    ASSERT_NO_FATAL_FAILURE(
        recordFromCalibration(capture, layout, server.url(QStringLiteral("/calibration.html")).toString(), session));
    keepRunning(800); // clock: the calibration's stretch of the movie

    const QDir pinFolder(session->filePath(QStringLiteral("pins")));
    const QString calibrationPicture = pinnedPicture(capture, pinFolder);
    ASSERT_FALSE(calibrationPicture.isEmpty()) << "the calibration was not pinned";

    ASSERT_NO_FATAL_FAILURE(expectHarmlessPagesSharp(capture, layout, server, 3));

    std::vector<std::pair<std::string, QString>> pictures;
    for (size_t i = 0; i < variants.size(); ++i) {
        const Variant &made = variants[i];
        SCOPED_TRACE(describe(made));
        ASSERT_TRUE(capture.load(server.url(QStringLiteral("/v%1.html").arg(i)).toString()));
        ASSERT_TRUE(waitUntil([&] { return page->title().startsWith(QLatin1String("ready:")); }, 20000));
        // The mask hears of a new frame before any listener of the page's.
        if (made.way == windowListenerByIndex || made.way == windowListenerByName
            || (made.way == frameWindowListener && made.back.flavour != 1)) {
            EXPECT_EQ(page->title().toStdString(), "ready:hooked")
                << "the page's listener took the new realm before it was opened, or never heard of it";
        }
        if (page->title() == QLatin1String("ready:native")) {
            EXPECT_TRUE(waitUntil([&] { return rootBlurred(capture); }, 10000))
                << "the page got the engine's own attachShadow and is not blurred whole";
        }
        keepRunning(400); // clock: the stretch of the movie under test
        const QString picture = pinnedPicture(capture, pinFolder);
        EXPECT_FALSE(picture.isEmpty()) << "the card was not pinned";
        pictures.emplace_back(describe(made), picture);
    }
    capture.coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !capture.coordinator.isRecording(); }, 120000));

    for (const Variant &made : variants) {
        EXPECT_EQ(grepped(session->folder, QString::fromLatin1(made.secret)).toStdString(), "")
            << describe(made);
    }
    ASSERT_NO_FATAL_FAILURE(expectNoPinShowsTheCard(calibrationPicture, pictures));

    // Every frame of the movie: the calibration sharp where the card
    // stands, the pages under test never.
    expectSecretNeverSharpInMovie(*session, capture, layout, work.filePath(QStringLiteral("frames")),
        underARedMarker, variants.size(), kCardWalkWords);
}
