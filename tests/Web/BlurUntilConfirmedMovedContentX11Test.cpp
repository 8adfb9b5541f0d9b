#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Grepped.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionController.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// A page may move a secret field, or a frame holding one, out of the
// document it was made in and into another frame's document: one the page
// made by script (its first, empty document), one written anew with
// document.open, a srcdoc frame's before it loads, or a served frame's that
// confirmed its mask long ago; by adoption, import, a plain append or a
// range's extracted contents; at once, in a task, or once the frame
// confirmed its mask, in a task or after the mask's pass before a drawing.
// Rows of such pages and a seeded walk over them, during one real capture:
// no frame of the movie shows the field sharp, and no file of the session
// holds its value. A plain field moved into a served frame is drawn sharp,
// so the frame stands where the field is measured.
namespace {

using namespace tandrel::test;

enum Content { passwordField, currentPasswordField, frameWithAField, contents };
enum Source { topDocument, parsedDocument, otherFrame, sources };
enum Target { blankFrame, openedFrame, srcdocFrame, servedFrame, targets };
enum Route { adoptNode, importNode, appendChild, extractContents, routes };
enum When { atOnce, inATask, laterAfterThePass, later, whens };
const char *const kContentNames[] = { "password-field", "current-password-field", "frame-with-a-field" };
const char *const kSourceNames[] = { "top-document", "parsed-document", "other-frame" };
const char *const kTargetNames[] = { "blank-frame", "opened-frame", "srcdoc-frame", "served-frame" };
const char *const kRouteNames[] = { "adopt-node", "import-node", "append-child", "extract-contents" };
const char *const kWhenNames[] = { "at-once", "in-a-task", "later-after-the-pass", "later" };

struct Variant
{
    Content content;
    Source source;
    Target target;
    Route route;
    When when;
    QByteArray secret;
};

std::string describe(const Variant &made)
{
    return std::string(kContentNames[made.content]) + "/" + kSourceNames[made.source] + "/"
        + kTargetNames[made.target] + "/" + kRouteNames[made.route] + "/" + kWhenNames[made.when];
}

const char kFieldStyle[] = "position:absolute;left:0;top:0;font:bold 40px monospace;width:560px;height:80px;"
                           "border:0;padding:0;margin:0;color:#000;background:#fff;outline:0";
// Where the field is drawn in the view (the target frame stands over it),
// and the page's marker: blue for the calibration, red for the pages under
// test, green for the plain field.
const QRect kSecretBox(10, 115, 360, 50);
const QRect kMarker(610, 10, 80, 80);
const char kTargetStyle[] = "position:absolute;left:0;top:100px;width:600px;height:90px;border:0";

QByteArray head(const char *colour)
{
    return QByteArray(
               "<!doctype html><html><head><title>start</title></head><body style='margin:0;background:#fff'>"
               "<div style='position:absolute;left:610px;top:10px;width:80px;height:80px;background:")
        + colour + "'></div>";
}

// A JavaScript string literal of `text`.
QByteArray jsString(const QByteArray &text)
{
    QByteArray quoted = "'";
    for (char c : text) {
        if (c == '\'' || c == '\\')
            quoted += '\\';
        quoted += c;
    }
    return quoted + "'";
}

// What is moved, as markup inside a div with id "moved".
QByteArray contentOf(Content content, const QByteArray &secret, bool plain = false)
{
    const QByteArray field = "<input " + QByteArray(plain ? "" : content == currentPasswordField
                                        ? "autocomplete=current-password "
                                        : "type=password ")
        + "value='" + secret + "' style='" + kFieldStyle + "'>";
    if (content != frameWithAField)
        return "<div id=moved>" + field + "</div>";
    QByteArray inner = "<body style=margin:0>" + field + "</body>";
    inner.replace('\'', "&#39;");
    return "<div id=moved><iframe srcdoc='" + inner + "' style='" + QByteArray(kTargetStyle).replace("top:100px", "top:0")
        + "'></iframe></div>";
}

// The page: it makes the target frame, finds the content where it was made,
// moves it by the route when asked, and says "ready:moved" once the content
// stands in the target's document (or "ready:failed:" and why).
QByteArray pageOf(const Variant &made, bool plain = false)
{
    QByteArray markup = contentOf(made.content, made.secret, plain);
    QByteArray sourceCode;
    QByteArray sourceFrame;
    switch (made.source) {
    case topDocument:
        sourceFrame = "<div style='position:absolute;left:0;top:300px;width:600px;height:90px;overflow:hidden'>"
            + markup + "</div>";
        sourceCode = "function content() { return document.getElementById('moved'); }";
        break;
    case parsedDocument:
        sourceCode = "function content() { return new DOMParser().parseFromString(" + jsString(markup)
            + ", 'text/html').getElementById('moved'); }";
        break;
    default:
        sourceFrame = "<iframe id=source style='position:absolute;left:0;top:300px;width:600px;height:90px;border:0'"
                      " srcdoc=\"" + markup.replace('&', "&amp;").replace('"', "&quot;") + "\"></iframe>";
        sourceCode = "function content() { return document.getElementById('source').contentDocument"
                     ".getElementById('moved'); }";
        break;
    }
    const QByteArray targets[] = {
        "document.body.appendChild(t); go(t.contentDocument);",
        "document.body.appendChild(t); var d = t.contentDocument; d.open();"
        " d.write('<!doctype html><body style=margin:0></body>'); d.close(); go(d);",
        "t.srcdoc = '<body style=margin:0></body>'; document.body.appendChild(t); go(t.contentDocument);",
        "t.src = '/plain.html'; t.onload = function () { t.onload = null; go(t.contentDocument); };"
        " document.body.appendChild(t);",
    };
    const QByteArray routes[] = {
        "d.body.appendChild(d.adoptNode(n));",
        "d.body.appendChild(d.importNode(n, true));",
        "d.body.appendChild(n);",
        "var r = n.ownerDocument.createRange(); r.selectNode(n); d.body.appendChild(r.extractContents());",
    };
    // Later: once the target frame has long confirmed its mask; after the
    // pass: in a resize observer's callback, which runs after every
    // animation frame callback (the mask's pass among them) and before the
    // drawing.
    const QByteArray whens[] = { "fn();", "setTimeout(fn, 0);",
        "setTimeout(function () { var o = new ResizeObserver(function () { o.disconnect(); fn(); });"
        " o.observe(document.body); }, 1500);",
        "setTimeout(fn, 1500);" };
    return head(plain ? "#0c0" : "#f00") + sourceFrame
        + "<script>" + sourceCode
        + " function said(d) { var m = d.getElementById('moved'); document.title = m && m.isConnected"
          " ? 'ready:moved' : 'ready:failed:not in the frame'; }"
          " function move(d) { try { var n = content(); "
        + routes[made.route]
        + " said(d); } catch (error) { document.title = 'ready:failed:' + error; } }"
          " function go(d) { var fn = function () { move(d); }; "
        + whens[made.when]
        + " }"
          " function start() { var t = document.createElement('iframe'); t.style.cssText = '"
        + kTargetStyle + "'; " + targets[made.target]
        + " }"
          " addEventListener('load', start);</script></body></html>";
}

std::vector<Variant> rows()
{
    return {
        { passwordField, topDocument, blankFrame, adoptNode, laterAfterThePass, "PWMOVED1" },
        { currentPasswordField, parsedDocument, blankFrame, importNode, atOnce, "PWMOVED2" },
        { passwordField, otherFrame, openedFrame, appendChild, inATask, "PWMOVED3" },
        { frameWithAField, topDocument, blankFrame, extractContents, laterAfterThePass, "PWMOVED4" },
        { passwordField, topDocument, srcdocFrame, appendChild, atOnce, "PWMOVED5" },
        { frameWithAField, otherFrame, openedFrame, adoptNode, later, "PWMOVED6" },
        { passwordField, topDocument, servedFrame, extractContents, laterAfterThePass, "PWMOVED7" },
        { currentPasswordField, otherFrame, servedFrame, adoptNode, later, "PWMOVED8" },
        { passwordField, parsedDocument, openedFrame, importNode, laterAfterThePass, "PWMOVED9" },
    };
}

std::vector<Variant> generated(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    std::vector<Variant> made;
    for (int i = 0; i < count; ++i) {
        made.push_back({ Content(random.bounded(int(contents))), Source(random.bounded(int(sources))),
            Target(random.bounded(int(targets))), Route(random.bounded(int(routes))),
            When(random.bounded(int(whens))), "PWSEEDED" + QByteArray::number(i) });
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

enum class Marker { calibration, underTest, plain, other };
Marker markerOf(const QImage &frame, const QRect &marker)
{
    const QColor c(frame.pixel(marker.center()));
    if (c.blue() > 150 && c.red() < 100 && c.green() < 100)
        return Marker::calibration;
    if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
        return Marker::underTest;
    if (c.green() > 120 && c.red() < 100 && c.blue() < 100)
        return Marker::plain;
    return Marker::other;
}

} // namespace

TEST(BlurUntilConfirmedMovedContentX11Test, NothingMovedIntoAFramesDocumentIsDrawnSharp)
{
    bool given = false;
    const quint32 asked = qEnvironmentVariable("TANDREL_MOVED_SEED").toUInt(&given);
    const quint32 seed = given ? asked : 0x5eed7601u; // fixed in CI
    RecordProperty("seed", std::to_string(seed));
    SCOPED_TRACE("TANDREL_MOVED_SEED=" + std::to_string(seed));
    std::vector<Variant> variants = rows();
    for (const Variant &made : generated(seed, 4))
        variants.push_back(made);

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/calibration.html"), { "text/html", calibrationPage() });
    server.add(QStringLiteral("/plain.html"), { "text/html", "<body style=margin:0><p>plain</p></body>" });
    server.add(QStringLiteral("/plain-field.html"),
        { "text/html", pageOf({ passwordField, topDocument, servedFrame, adoptNode, later, "WMWMWMWMWMWM" }, true) });
    for (size_t i = 0; i < variants.size(); ++i)
        server.add(QStringLiteral("/v%1.html").arg(i), { "text/html", pageOf(variants[i]) });

    MaskedCompanionCapture capture(QSize(700, 400));
    CaptureCoordinator &coordinator = capture.coordinator;
    QWebEnginePage *page = capture.view()->page();
    const auto shownOnScreen = [&](Marker marker) {
        const QImage shot = MaskedCompanionCapture::grabScreen();
        return markerOf(shot, capture.onScreen(kMarker)) == marker
            && sharpness(shot, capture.onScreen(kSecretBox)) > 8;
    };
    ASSERT_TRUE(capture.load(server.url(QStringLiteral("/calibration.html")).toString()));
    QString failure;
    const auto session = capture.record(
        [&] { coordinator.startCaptureGeneric(SessionKind::workflow, std::nullopt); }, failure);
    ASSERT_TRUE(session) << failure.toStdString();
    ASSERT_TRUE(waitUntil([&] { return shownOnScreen(Marker::calibration); }, 30000));
    keepRunning(800); // clock: the calibration's stretch of the movie

    // A plain field moved into a served frame is drawn where the secret
    // fields are measured.
    ASSERT_TRUE(capture.load(server.url(QStringLiteral("/plain-field.html")).toString()));
    ASSERT_TRUE(waitUntil([&] { return page->title() == QLatin1String("ready:moved"); }, 20000));
    EXPECT_TRUE(waitUntil([&] { return shownOnScreen(Marker::plain); }, 20000))
        << "a plain field moved into a served frame is not drawn sharp where it is measured";

    for (size_t i = 0; i < variants.size(); ++i) {
        const Variant &made = variants[i];
        SCOPED_TRACE(describe(made));
        ASSERT_TRUE(capture.load(server.url(QStringLiteral("/v%1.html").arg(i)).toString()));
        ASSERT_TRUE(waitUntil([&] { return page->title().startsWith(QLatin1String("ready:")); }, 20000));
        EXPECT_EQ(page->title().toStdString(), "ready:moved") << "the page did not move its field";
        keepRunning(600); // clock: the stretch of the movie under test
    }
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));

    for (const Variant &made : variants) {
        EXPECT_EQ(grepped(session->folder, QString::fromLatin1(made.secret)).toStdString(), "")
            << describe(made);
    }

    // Every frame of the movie: the calibration sharp where the field
    // stands, the pages under test never.
    const QString movie = session->filePath(QStringLiteral("video/walkthrough.mov"));
    ASSERT_TRUE(QFile::exists(movie));
    const QStringList frames
        = movieFrames(movie, work.filePath(QStringLiteral("frames")), QString(), failure);
    ASSERT_GE(frames.size(), 10) << failure.toStdString();
    const double scale = MaskedCompanionCapture::movieScale(QImage(frames.first()).width());
    const QRect box = scaled(capture.onScreen(kSecretBox), scale);
    const QRect marker = scaled(capture.onScreen(kMarker), scale);
    std::vector<double> calibration;
    std::vector<std::pair<QString, double>> tested;
    for (const QString &name : frames) {
        const QImage frame(name);
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        const Marker seen = markerOf(frame, marker);
        if (seen == Marker::calibration)
            calibration.push_back(sharpness(frame, box));
        else if (seen == Marker::underTest)
            tested.emplace_back(name, sharpness(frame, box));
    }
    ASSERT_GE(calibration.size(), 3u) << "the calibration is not in the movie";
    ASSERT_GE(tested.size(), variants.size()) << "the pages under test are not in the movie";
    std::sort(calibration.begin(), calibration.end());
    const double sharp = calibration[calibration.size() / 2];
    ASSERT_GT(sharp, 4) << "the calibration's text is not sharp in the movie";
    // A password field draws discs, far less sharp than the calibration's
    // text, and a blurred box measures near nothing.
    for (const auto &[name, value] : tested) {
        EXPECT_LT(value, sharp * 0.1)
            << name.toStdString() << ": a moved field is sharp (" << value << " against " << sharp << ")";
    }
}
