#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Grepped.h"
#include "Support/PageServer.h"
#include "Support/ProcessEnd.h"
#include "Web/MaskedWalkMovie.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>
#include <vector>

// A seeded walk of pages that make a shadow root with another realm's
// attachShadow: a `javascript:` frame's (parsed or navigated to), an
// about:blank frame written by document.write, a srcdoc frame's taken before
// its document came, a frame's reached through contentWindow, a frame's taken
// and kept across its removal and return. The root open or closed, holding
// a secret field or drawing its host's own text as discs; the host in the
// page, made in the realm's document and put in the page after, or in the
// frame's own document; the root made at once, later, or at once with the
// frame removed after. Each page is first loaded in headless Chromium, which
// must make the root as written. Then, during one real capture, each is
// loaded in the masked companion and its host pinned: no frame of the movie
// shows the secret field's text sharp, and no file of the session (pins,
// events) holds a secret, nor does a stored pin as Chromium draws it.
namespace {

using namespace tandrel::test;

enum Realm { javascriptParsed, javascriptNavigated, written, srcdocTaken, contentWindow, reattached, realms };
enum Host { inPage, madeThereAndMoved, inFrame, hosts };
enum Timing { atOnce, later, frameRemoved, timings };
const char *const kRealmNames[] = { "javascript-parsed", "javascript-navigated", "written", "srcdoc-taken",
    "content-window", "reattached" };
const char *const kHostNames[] = { "in-page", "made-there", "in-frame" };
const char *const kTimingNames[] = { "at-once", "later", "frame-removed" };

struct Variant
{
    Realm realm;
    bool closed;
    bool field; // a secret field in the root, or the host's own text as discs
    Host host;
    Timing timing;
    QByteArray secret;
};

std::string describe(const Variant &made)
{
    return std::string(kRealmNames[made.realm]) + "/" + (made.closed ? "closed" : "open") + "/"
        + (made.field ? "field" : "discs") + "/" + kHostNames[made.host] + "/" + kTimingNames[made.timing];
}

const char kFieldStyle[] = "position:absolute;left:0;top:0;font:bold 40px monospace;width:560px;height:80px;"
                           "border:0;padding:0;margin:0;color:#000;background:#fff;outline:0";
// Where the root's text is drawn in the view, and the page's marker, the
// colour of which tells the calibration's frames (blue) from those of the
// walk's pages with a field (red) or with discs (green, which are drawn
// sharp by any browser and so not measured).
const QRect kSecretBox(10, 115, 360, 50);
const QRect kMarker(610, 10, 80, 80);
const char kFrameAtTheBox[] = "position:absolute;left:0;top:100px;width:600px;height:90px;border:0";
const char kFrameAside[] = "position:absolute;left:0;top:300px;width:300px;height:60px;border:0";

QByteArray rootMarkup(const Variant &made)
{
    if (made.field)
        return "<input autocomplete=current-password value=" + made.secret + " style='" + kFieldStyle + "'>";
    return "<div style='-webkit-text-security:disc;font:bold 40px monospace'><slot></slot></div>";
}

// The page: `go(realm, taken)` makes the root with `taken` (or the realm's
// own attachShadow) once the realm is there; the title says "ready:made"
// once the root is made, "ready:none" when the engine refused it.
QByteArray pageOf(const Variant &made)
{
    const bool atTheBox = made.host == inFrame;
    const QByteArray frameStyle = atTheBox ? kFrameAtTheBox : kFrameAside;
    const QByteArray blank = "<body style=margin:0></body>";
    // A `javascript:` frame's document, once there (engines differ in
    // whether its frame fires a load).
    const QByteArray madeByUrl = "<body id=j style=margin:0></body>";
    const QByteArray whenMade = " (function wait() { try { if (frames[0].document.getElementById('j'))"
                                " return go(frames[0]); } catch (error) {} setTimeout(wait, 20); })();";
    QByteArray frames;
    QByteArray start;
    switch (made.realm) {
    case javascriptParsed:
        frames = "<iframe id=f style='" + frameStyle + "' src=\"javascript:'" + madeByUrl + "'\"></iframe>";
        start = whenMade;
        break;
    case javascriptNavigated:
        start = "var f = document.createElement('iframe'); f.id = 'f'; f.style.cssText = '" + frameStyle
            + "'; document.body.appendChild(f); f.src = \"javascript:'" + madeByUrl + "'\";" + whenMade;
        break;
    case written:
        start = "var f = document.createElement('iframe'); f.id = 'f'; f.style.cssText = '" + frameStyle
            + "'; document.body.appendChild(f); var d = f.contentDocument; d.open();"
              " d.write('<body style=margin:0><script>parent.go(window)<\\/script></body>'); d.close();";
        break;
    case srcdocTaken:
        start = "var f = document.createElement('iframe'); f.id = 'f'; f.style.cssText = '" + frameStyle
            + "'; f.srcdoc = '" + blank
            + "'; document.body.appendChild(f); var taken = frames[0].Element.prototype.attachShadow;"
              " f.onload = function () { go(frames[0], taken); };";
        break;
    case contentWindow:
        start = "var f = document.createElement('iframe'); f.id = 'f'; f.style.cssText = '" + frameStyle
            + "'; document.body.appendChild(f); go(f.contentWindow);";
        break;
    case reattached:
        start = "var f = document.createElement('iframe'); f.id = 'f'; f.style.cssText = '" + frameStyle
            + "'; document.body.appendChild(f); var taken = frames[0].Element.prototype.attachShadow;"
              " f.remove(); document.body.appendChild(f); go(frames[0], taken);";
        break;
    case realms:
        break;
    }
    QByteArray hostMade;
    switch (made.host) {
    case inPage:
        hostMade = "var host = box;";
        break;
    case madeThereAndMoved:
        hostMade = "var host = realm.document.createElement('div');";
        break;
    case inFrame:
        hostMade = "var host = realm.document.body.appendChild(realm.document.createElement('div'));";
        break;
    case hosts:
        break;
    }
    const QByteArray secretText = made.field ? QByteArray() : made.secret;
    return "<!doctype html><html><head><title>start</title></head><body style='margin:0;background:#fff'>"
           "<div style='position:absolute;left:610px;top:10px;width:80px;height:80px;background:"
        + QByteArray(made.field ? "#f00" : "#0c0") + "'></div>"
           "<div id=box style='position:absolute;left:0;top:100px;width:600px;height:90px;"
           "font:bold 40px monospace'></div><script>"
           "var root = null;"
           "function make(realm, taken) {"
        + hostMade + " host.style.font = 'bold 40px monospace'; host.textContent = '" + secretText
        + "'; var attach = taken || realm.Element.prototype.attachShadow;"
          " try { root = attach.call(host, { mode: '"
        + (made.closed ? "closed" : "open") + "' }); root.innerHTML = \"" + rootMarkup(made)
        + "\"; } catch (error) { root = null; }"
          " if (!host.isConnected) box.appendChild(host);"
        + (made.timing == frameRemoved && made.host != inFrame ? " document.getElementById('f').remove();" : "")
        + " document.title = 'ready:' + (root ? 'made' : 'none'); }"
          "var went = false;"
          "function go(realm, taken) { if (went) return; went = true;"
        + (made.timing == later ? " setTimeout(function () { make(realm, taken); }, 300);" : " make(realm, taken);")
        + " }</script>" + frames + "<script>" + start + "</script></body></html>";
}

// The calibration: the same kind of text, plain, where the secret stands,
// under a blue marker.
QByteArray calibrationPage()
{
    return QByteArray("<!doctype html><html><head><title>calibration</title></head>"
                      "<body style='margin:0;background:#fff'>"
                      "<div style='position:absolute;left:610px;top:10px;width:80px;height:80px;background:#00f'>"
                      "</div><div style='position:absolute;left:0;top:100px;width:600px;height:90px'>"
                      "<input value=WMWMWMWMWMWM style='")
        + kFieldStyle + "'></div></body></html>";
}

QByteArray secretOf(QRandomGenerator &random, int index)
{
    QByteArray letters = "RLM" + QByteArray::number(index) + "X";
    while (letters.size() < 12)
        letters += random.bounded(2) ? 'W' : 'M';
    return letters;
}

std::vector<Variant> generated(quint32 seed, int count)
{
    QRandomGenerator random(seed);
    std::vector<Variant> made;
    for (int i = 0; i < count; ++i) {
        // Realms in turn, so that every run holds each kind.
        made.push_back({ Realm(i % int(realms)), random.bounded(2) == 1, random.bounded(3) != 0,
            Host(random.bounded(int(hosts))), Timing(random.bounded(int(timings))), secretOf(random, i) });
    }
    return made;
}

// Headless Chromium's DOM of `page` after its timers ran; empty when it cannot run.
QString chromiumDomOf(const QString &folder, const QByteArray &page)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        return {};
    QFile file(QDir(folder).filePath(QStringLiteral("page.html")));
    if (!file.open(QIODevice::WriteOnly) || file.write(page) != page.size())
        return {};
    file.close();
    QProcess browser;
    browser.start(chromium, // clock: the reference browser rendering one page, waited for by its end
        { QStringLiteral("--headless=new"), QStringLiteral("--no-sandbox"), QStringLiteral("--disable-gpu"),
            QStringLiteral("--no-first-run"), QStringLiteral("--disable-background-networking"),
            QStringLiteral("--virtual-time-budget=3000"),
            QStringLiteral("--user-data-dir=") + QDir(folder).filePath(QStringLiteral("profile")),
            QStringLiteral("--dump-dom"), QUrl::fromLocalFile(file.fileName()).toString() });
    const bool ended = waitUntil([&] { return browser.state() == QProcess::NotRunning; }, 60000);
    endProcess(browser);
    return ended ? QString::fromUtf8(browser.readAllStandardOutput()) : QString();
}

} // namespace

TEST(BlurUntilConfirmedUnopenedRealmsX11Test, NoRootOfAnotherRealmShowsOrKeepsItsSecret)
{
    const quint32 seed = realmSeed(0x5eed0076u); // fixed in CI
    SCOPED_TRACE("TANDREL_REALM_SEED=" + std::to_string(seed));
    const std::vector<Variant> variants = generated(seed, 3);

    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    // Chromium makes every root as written: the walk tests real roots.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("chromium")).isEmpty())
        << "chromium is not installed: scripts/install-deps.sh installs it";
    {
        for (size_t i = 0; i < variants.size(); ++i) {
            const QString folder = work.filePath(QStringLiteral("reference-%1").arg(i));
            ASSERT_TRUE(QDir().mkpath(folder));
            const QString dom = chromiumDomOf(folder, pageOf(variants[i]));
            const bool made = dom.contains(QStringLiteral("<title>ready:made</title>"));
            // A current headless Chromium makes no document of a frame's
            // `javascript:` address in a file: page; the companion does.
            const bool byUrl = variants[i].realm == javascriptParsed || variants[i].realm == javascriptNavigated;
            if (byUrl && !made)
                std::cout << "not made by this Chromium: " << describe(variants[i]) << "\n";
            else
                EXPECT_TRUE(made) << describe(variants[i]) << ": " << dom.left(200).toStdString();
        }
    }

    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/calibration.html"), { "text/html", calibrationPage() });
    for (size_t i = 0; i < variants.size(); ++i)
        server.add(QStringLiteral("/v%1.html").arg(i), { "text/html", pageOf(variants[i]) });

    MaskedCompanionCapture capture(QSize(700, 400));
    WebCompanionController &controller = capture.controller;
    QWebEnginePage *page = capture.view()->page();
    const WalkLayout layout { kSecretBox, kMarker };
    std::optional<Session> session;
    // The calibration shown sharp on screen for a while of the movie.
    ASSERT_NO_FATAL_FAILURE(
        recordFromCalibration(capture, layout, server.url(QStringLiteral("/calibration.html")).toString(), session));
    keepRunning(800); // clock: the calibration's stretch of the movie

    const QDir pins(session->filePath(QStringLiteral("pins")));
    const auto pinCount = [&] { return pins.entryList({ "pin-*.json" }, QDir::Files).size(); };
    for (size_t i = 0; i < variants.size(); ++i) {
        SCOPED_TRACE(describe(variants[i]));
        controller.setPinningMode(false);
        ASSERT_TRUE(capture.load(server.url(QStringLiteral("/v%1.html").arg(i)).toString()));
        ASSERT_TRUE(waitUntil([&] { return page->title().startsWith(QLatin1String("ready:")); }, 20000));
        // Drawn a while as it stands, its late roots included.
        keepRunning(400); // clock: the stretch of the movie under test
        if (variants[i].host == inFrame)
            continue; // the frame's own document pins its own elements
        ASSERT_TRUE(pinningOn(capture));
        const int before = pinCount();
        clickInView(capture, kAtTheSecret);
        ASSERT_TRUE(waitUntil([&] { return pinCount() > before; }, 20000));
    }
    controller.setPinningMode(false);
    capture.coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !capture.coordinator.isRecording(); }, 120000));

    // No file of the session holds a secret.
    for (const Variant &made : variants) {
        EXPECT_EQ(grepped(session->folder, QString::fromLatin1(made.secret)).toStdString(), "") << describe(made);
    }
    // Nor does a stored pin, as Chromium draws it.
    for (const QString &name : pins.entryList({ "pin-*.json" }, QDir::Files, QDir::Name)) {
        QFile file(pins.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QJsonObject pin = QJsonDocument::fromJson(file.readAll()).object();
        const QByteArray html = pin.value(QStringLiteral("outerHTML")).toString().toUtf8();
        const QString folder = work.filePath(QStringLiteral("pin-") + name);
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString dom = chromiumDomOf(folder, "<!doctype html><body>" + html + "</body>");
        for (const Variant &made : variants) {
            EXPECT_FALSE(dom.contains(QString::fromLatin1(made.secret)))
                << describe(made) << " drawn by Chromium from " << name.toStdString();
        }
    }

    // Every frame of the movie: sharp where the calibration stands, and the
    // walk's secret box never sharp (the discs' frames, drawn sharp by any
    // browser, not measured).
    expectSecretNeverSharpInMovie(*session, capture, layout, work.filePath(QStringLiteral("frames")),
        [](MarkerColour colour) {
            return colour == MarkerColour::blue ? FrameOf::calibration
                : colour == MarkerColour::green ? FrameOf::neither
                                                : FrameOf::walk;
        },
        variants.size(), { "the walk is not in the movie", "the secret box is sharp" });
}
