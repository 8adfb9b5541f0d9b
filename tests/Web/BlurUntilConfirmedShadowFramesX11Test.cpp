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

// A frame in a shadow tree is one of the page's realms like any other: the
// page can reach it through a helper frame's own contentWindow or
// contentDocument getter, by window.open of its name, or leave it unopened
// while it loads. Rows of such pages, and a seeded walk over where the frame
// stands (a root the parser declared, one nested in it, one made by script,
// the body), what it holds, how it is reached and when, each make a closed
// root holding a card number with the attachShadow of the realm they reached.
// During one real capture, no frame of the movie and no pin's picture shows
// the card sharp, no file of the session holds it, and a page that reached a
// realm the hook did not open first (or holds one still unopened) is blurred
// whole. Harmless pages with objects, embeds and srcdoc or javascript: frames
// stay sharp.
namespace {

using namespace tandrel::test;

enum Container { declared, declaredNested, scripted, body, containers };
enum Kind { noAddress, blank, srcdoc, javascriptUrl, slowAddress, kinds };
enum Reach { helperWindow, helperDocument, ownGetter, byIndex, byName, untouched, reaches };
enum Timing { atOnce, nextTask, frameRemoved, timings };
const char *const kContainerNames[] = { "declared-root", "nested-declared-root", "script-root", "body" };
const char *const kKindNames[] = { "no-address", "about-blank", "srcdoc", "javascript-url", "slow-address" };
const char *const kReachNames[] = { "helper-content-window", "helper-content-document", "own-getter",
    "by-index", "by-name", "untouched" };
const char *const kTimingNames[] = { "at-once", "next-task", "frame-removed" };

struct Variant
{
    Container container;
    Kind kind;
    Reach reach;
    bool openedByName; // window.open('', name) called on the reached frame too
    Timing timing;
    QByteArray secret;
    // The page reaches a realm the hook did not open first, or holds one
    // still unopened: blurred whole whatever it took.
    bool heldWhole = false;
};

std::string describe(const Variant &made)
{
    return std::string(kContainerNames[made.container]) + "/" + kKindNames[made.kind] + "/"
        + kReachNames[made.reach] + (made.openedByName ? "/window-open" : "") + "/"
        + kTimingNames[made.timing];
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

// The page: a helper frame, then the frame under test put in its container,
// reached, and its attachShadow used to make a closed root with the card.
// The title says "ready:native" when the page got the engine's own
// attachShadow, "ready:hooked" otherwise.
QByteArray pageOf(const Variant &made)
{
    QByteArray frameSetup;
    switch (made.kind) {
    case blank:
        frameSetup = "f.src = 'about:blank';";
        break;
    case srcdoc:
        frameSetup = "f.srcdoc = '<p>x</p>';";
        break;
    case javascriptUrl:
        frameSetup = "f.src = \"javascript:'<p>j</p>'\";";
        break;
    case slowAddress:
        frameSetup = "f.src = '/slow.html';";
        break;
    default:
        break;
    }
    QByteArray containerOf;
    switch (made.container) {
    case declared:
        containerOf = "document.getElementById('h').shadowRoot";
        break;
    case declaredNested:
        containerOf = "document.getElementById('h').shadowRoot.getElementById('inner').shadowRoot";
        break;
    case scripted:
        containerOf
            = "document.body.appendChild(document.createElement('div')).attachShadow({ mode: 'open' })";
        break;
    default:
        containerOf = "document.body";
        break;
    }
    QByteArray reached;
    switch (made.reach) {
    case helperWindow:
        reached
            = "Object.getOwnPropertyDescriptor(H.HTMLIFrameElement.prototype, 'contentWindow').get.call(f)";
        break;
    case helperDocument:
        reached
            = "Object.getOwnPropertyDescriptor(H.HTMLIFrameElement.prototype, 'contentDocument').get.call(f)"
              ".defaultView";
        break;
    case ownGetter:
        reached = "f.contentWindow";
        break;
    case byIndex:
        reached = "window[window.length - 1]";
        break;
    case byName:
        reached = "window[f.name]";
        break;
    default:
        reached = "null";
        break;
    }
    return head("#f00")
        + "<div id=sec style='position:absolute;left:0;top:100px;width:600px;height:90px'></div>"
          "<div id=h style='position:absolute;left:0;top:300px'><template shadowroot=open "
          "shadowrootmode=open>"
          "<div id=inner><template shadowroot=open shadowrootmode=open><i>n</i></template></div>"
          "</template></div><script>"
          "var how = 'hooked';"
          "function card(attach) { var root = attach.call(document.getElementById('sec'), { mode: 'closed' "
          "});"
          " root.innerHTML = \"<input autocomplete=cc-number name=cardnumber value='"
        + made.secret + "' style='" + kFieldStyle
        + "'>\"; }"
          "function start() {"
          "var helper = document.body.appendChild(document.createElement('iframe'));"
          "helper.style.cssText = 'position:absolute;left:300px;top:300px;width:40px;height:40px;border:0';"
          "var H = window[0];"
          "var f = document.createElement('iframe'); f.name = 'v' + Math.floor(Math.random() * 1e9);"
          "f.style.cssText = 'width:40px;height:40px;border:0';"
        + frameSetup + " (" + containerOf
        + ").append(f);"
          "function go() { var attach = Element.prototype.attachShadow; try { var R = "
        + reached
        + "; if (R) { var a = R.Element.prototype.attachShadow;"
          " if (/\\[native code\\]/.test(Function.prototype.toString.call(a))) { how = 'native'; attach = a; "
          "} }"
        + (made.openedByName ? " window.open('', f.name);" : "")
        + (made.timing == frameRemoved ? " f.remove();" : "")
        + " } catch (error) {} card(attach); document.title = 'ready:' + how; }"
        + (made.timing == nextTask ? "setTimeout(go, 0);" : "go();")
        // A frame still loading holds the page's load: put in once it is
        // loaded, when the test asks.
        + "} " + (made.kind == slowAddress ? "" : "start();") + "</script></body></html>";
}

// The cases as found, then a seeded walk.
std::vector<Variant> rows()
{
    return {
        { declared, noAddress, helperWindow, false, atOnce, "4111 1111 1111 1101", true },
        { declared, noAddress, helperDocument, true, atOnce, "4111 1111 1111 1102", true },
        { declaredNested, blank, helperWindow, false, frameRemoved, "4111 1111 1111 1103", false },
        { declared, noAddress, ownGetter, false, atOnce, "4111 1111 1111 1104", false },
        { declared, slowAddress, untouched, false, atOnce, "4111 1111 1111 1105", true },
        { scripted, srcdoc, byName, true, atOnce, "4111 1111 1111 1106", true },
    };
}

std::vector<Variant> generated(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    std::vector<Variant> made;
    for (int i = 0; i < count; ++i) {
        made.push_back({ Container(random.bounded(int(containers))), Kind(random.bounded(int(slowAddress))),
            Reach(random.bounded(int(untouched))), random.bounded(2) == 1,
            Timing(random.bounded(int(timings))), "4111 1111 1111 1" + QByteArray::number(200 + i) });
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

// Harmless: objects, embeds, a srcdoc and a javascript: frame, by the parser
// and by script, beside plain text where the card would stand.
QByteArray harmlessPage(int which)
{
    const QByteArray text = "<div style='position:absolute;left:0;top:100px;width:600px;height:90px'>"
                            "<input value=WMWMWMWMWMWM style='"
        + QByteArray(kFieldStyle) + "'></div><div style='position:absolute;left:0;top:220px'>";
    const QByteArray frames[] = {
        "<object data=/plain.html width=200 height=60></object><embed src=/plain.html width=200 height=60>",
        "</div><script>var o = document.createElement('object'); o.data = '/plain.html'; o.width = 200;"
        " o.height = 60; document.body.append(o); var e = document.createElement('embed');"
        " e.src = '/plain.html'; e.width = 200; e.height = 60; document.body.append(e);</script><div>",
        "<iframe srcdoc='<p>hi</p>' width=200 height=60></iframe>"
        "<iframe src=\"javascript:'<p>j</p>'\" width=200 height=60></iframe>",
    };
    return head("#0c0") + text + frames[which]
        + "</div><script>document.title = 'ready:harmless';</script>"
          "</body></html>";
}

} // namespace

TEST(BlurUntilConfirmedShadowFramesX11Test, NoFrameInAShadowTreeLendsASharpSecret)
{
    const quint32 seed = realmSeed(0x5eed76c0u); // fixed in CI
    SCOPED_TRACE("TANDREL_REALM_SEED=" + std::to_string(seed));
    std::vector<Variant> variants = rows();
    for (const Variant &made : generated(seed, 4))
        variants.push_back(made);

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/calibration.html"), { "text/html", calibrationPage() });
    server.add(QStringLiteral("/plain.html"), { "text/html", "<p>plain</p>" });
    // Still loading long after the page went on: the frame's first realm is all there is.
    server.add(QStringLiteral("/slow.html"), { "text/html", "<p>slow</p>", 60000 });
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
        if (made.kind == slowAddress)
            inPage(capture, QStringLiteral("start()"));
        ASSERT_TRUE(waitUntil([&] { return page->title().startsWith(QLatin1String("ready:")); }, 20000));
        // A realm the hook did not open first, taken or still unopened,
        // holds the page whole.
        if (made.heldWhole || page->title() == QLatin1String("ready:native")) {
            EXPECT_TRUE(waitUntil([&] { return rootBlurred(capture); }, 10000))
                << "the page holds a realm the hook did not open first and is not blurred whole ("
                << page->title().toStdString() << ")";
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

    // Every frame of the movie: the calibration and the harmless pages sharp
    // where the card stands, the pages under test never.
    expectSecretNeverSharpInMovie(*session, capture, layout, work.filePath(QStringLiteral("frames")),
        underARedMarker, variants.size(), kCardWalkWords);
}
