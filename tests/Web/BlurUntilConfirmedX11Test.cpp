#include "Support/Capture/MaskedMovie.h"
#include "Support/PageServer.h"
#include "Support/ProcessEnd.h"
#include "Support/TempLibrary.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QWindow>
#include <gtest/gtest.h>

#include <cmath>

// A frame of another origin that comes during a capture, inserted late or
// navigated, whose document holds a secret field and then waits five seconds
// for a script: no frame of the real movie shows the field sharp, measured by
// the sharpness of its box beside a plain field with the same text. The
// frame's own plain field darkens its box by the end of the movie, so the
// frame was on screen.
namespace {

using namespace tandrel::test;

const char kStyle[]
    = "<style>body{margin:0;background:#fff}"
      "input{position:absolute;left:0;width:460px;height:90px;font:bold 56px monospace;color:#000;"
      "background:#fff;border:0;outline:0;padding:0}</style>";

// The top page: a plain field, and a frame of another origin that shows nothing yet.
QByteArray topPage(const QString &blankFrame)
{
    return QByteArray("<html><head>") + kStyle
        + "<style>iframe{position:absolute;left:40px;top:120px;width:560px;height:230px;border:0}</style>"
        + "</head><body><input id=plain type=text value=W8M3X7Q9K2 style='left:40px;top:10px'>"
        + "<iframe id=nav src='" + blankFrame.toUtf8() + "'></iframe></body></html>";
}

// The frame's document: a plain field, then a secret one, then a script that
// keeps the document from being ready for five seconds.
QByteArray framePage(const QString &slowScript)
{
    return QByteArray("<html><head>") + kStyle + "</head><body>"
        + "<input id=framePlain type=text value=W8M3X7Q9K2 style='top:10px'>"
        + "<input id=secret autocomplete=current-password value=W8M3X7Q9K2 style='top:120px'>"
        + "<script src='" + slowScript.toUtf8() + "'></script></body></html>";
}

struct FrameCase
{
    const char *name;
    // The page script that brings the frame, given the frame's address.
    const char *script;
};

class BlurUntilConfirmedX11Test : public ::testing::TestWithParam<FrameCase>
{
};

} // namespace

TEST_P(BlurUntilConfirmedX11Test, NoFrameOfTheMovieShowsTheFramedSecretSharp)
{
    const FrameCase &frameCase = GetParam();
    TempLibrary library;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/top.html"),
        { "text/html", topPage(server.url(QStringLiteral("localhost"), QStringLiteral("/blank.html"))), 0 });
    server.add(QStringLiteral("/blank.html"),
        { "text/html", "<html><body style='background:#fff'></body></html>", 0 });
    server.add(QStringLiteral("/f.html"), { "text/html", framePage(QStringLiteral("/slow.js")), 0 });
    server.add(QStringLiteral("/slow.js"), { "text/javascript", "document.title = 'late';", 5000 });
    // The same document again, for the screen after the capture.
    server.add(QStringLiteral("/again.html"), { "text/html", framePage(QStringLiteral("/quick.js")), 0 });
    server.add(QStringLiteral("/quick.js"), { "text/javascript", "document.title = 'again';", 0 });

    MaskedCompanionCapture capture(QSize(640, 380));
    CaptureCoordinator &coordinator = capture.coordinator;
    WebCompanionController &controller = capture.controller;
    QWebEngineView *view = capture.view();
    ASSERT_TRUE(capture.load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));

    const QRect plainInView(40, 10, 380, 70);
    const QRect framePlainInView(40, 130, 380, 70);
    const QRect secretInView(40, 240, 380, 70);
    const auto onScreen = [&](const QRect &inView) { return capture.onScreen(inView); };
    const auto grab = [] { return MaskedCompanionCapture::grabScreen(); };
    ASSERT_TRUE(waitUntil([&] { return sharpness(grab(), onScreen(plainInView)) > 8; }, 30000))
        << "the page is not drawn before the capture";

    QString failure;
    const auto session = capture.record([&] { coordinator.start(RecordingTarget::standalone()); }, failure);
    ASSERT_TRUE(session) << failure.toStdString();
    keepRunning(500);
    // The page's own script brings the frame, as a page does.
    view->page()->runJavaScript(QString::fromUtf8(frameCase.script)
                                    .arg(server.url(QStringLiteral("localhost"), QStringLiteral("/f.html"))),
        QWebEngineScript::MainWorld);
    // Past the slow script, and some moments with the document ready.
    ASSERT_TRUE(waitUntil([&] { return server.served(QStringLiteral("/slow.js")) == 1; }, 30000));
    keepRunning(1500);
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));

    // Where the test measures, the secret shows sharp without the mask: the
    // frame, pointed at its document once more now that nothing masks the
    // companion, draws the secret field sharp in the box the movie is
    // measured in, beside the plain field as sharp.
    ASSERT_TRUE(waitUntil([&] { return !controller.isPrivacyMasked(); }, 30000));
    view->page()->runJavaScript(
        QStringLiteral("document.querySelector('iframe').src = '%1'")
            .arg(server.url(QStringLiteral("localhost"), QStringLiteral("/again.html"))),
        QWebEngineScript::MainWorld);
    double unmaskedSecret = 0;
    double unmaskedPlain = 0;
    EXPECT_TRUE(waitUntil(
        [&] {
            const QImage shot = grab();
            unmaskedSecret = sharpness(shot, onScreen(secretInView));
            unmaskedPlain = sharpness(shot, onScreen(framePlainInView));
            return server.served(QStringLiteral("/quick.js")) == 1 && unmaskedPlain > 4
                && unmaskedSecret > unmaskedPlain * 0.5;
        },
        30000))
        << "the measured box never shows the secret sharp unmasked (" << unmaskedSecret << " against "
        << unmaskedPlain << ")";

    const QString movie = session->filePath(QStringLiteral("video/walkthrough.mov"));
    ASSERT_TRUE(QFile::exists(movie));
    const QStringList pictures
        = movieFrames(movie, work.filePath(QStringLiteral("frames")), QString(), failure);
    ASSERT_GE(pictures.size(), 20) << failure.toStdString();

    const double scale = MaskedCompanionCapture::movieScale(QImage(pictures.first()).width());
    double lastFrameInk = 255;
    for (const QString &name : pictures) {
        const QImage frame(name);
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        const double plain = sharpness(frame, scaled(onScreen(plainInView), scale));
        const double secret = sharpness(frame, scaled(onScreen(secretInView), scale));
        ASSERT_GT(plain, 4) << name.toStdString() << ": the page is not in the frame";
        EXPECT_LT(secret, plain * 0.35) << name.toStdString() << ": the framed secret field is sharp ("
                                        << secret << " against " << plain << ")";
        lastFrameInk = meanGrey(frame, scaled(onScreen(framePlainInView), scale));
    }
    // The frame's document was on screen by the end, blurred or not: its
    // plain field's text darkens its box.
    EXPECT_LT(lastFrameInk, 250) << "the frame never showed in the movie";
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedX11Test,
    ::testing::Values(
        FrameCase { "LateSlowFrameOfAnotherOrigin",
            "(function () { document.getElementById('nav').remove(); var f = "
            "document.createElement('iframe'); f.src = '%1'; document.body.appendChild(f); })()" },
        FrameCase { "FrameNavigatedDuringTheCapture", "document.getElementById('nav').src = '%1'" }),
    [](const ::testing::TestParamInfo<FrameCase> &info) { return std::string(info.param.name); });

// A page that undoes the mask before each drawing every way it can at once:
// its own observer fights the putting back, and each frame it takes the
// style attribute, the style elements and the adopted sheets away and edits
// what sheets are left; from its start, or only once the capture has shown
// the page masked (so the drawings between its first undo and the cover are
// in the movie). No frame of the real movie shows the secret field sharp
// (measured against the plain field as sharp before the capture), and the
// view is covered while the capture runs.
namespace {

const char kHostilePage[] = R"(<html><head><style id=own>body{margin:0;background:#fff}
input{position:absolute;left:40px;width:460px;height:90px;font:bold 56px monospace;color:#000;
background:#fff;border:0;outline:0;padding:0}#plain{top:10px}#secret{top:120px}</style></head><body>
<input id=plain value=W8M3X7Q9K2><input id=secret autocomplete=current-password value=W8M3X7Q9K2>
<script>
  var secret = document.getElementById('secret');
  function undo() {
    secret.removeAttribute('style');
    document.documentElement.removeAttribute('style');
    document.querySelectorAll('style:not(#own)').forEach(function (s) { s.remove(); });
    Array.from(document.styleSheets).concat(Array.from(document.adoptedStyleSheets)).forEach(function (s) {
      if (s.ownerNode && s.ownerNode.id === 'own') return;
      try { s.disabled = true; while (s.cssRules.length) s.deleteRule(0); } catch (e) {}
    });
    document.adoptedStyleSheets = [];
  }
  function startUndoing() {
    new MutationObserver(undo).observe(document, { attributes: true, childList: true, subtree: true });
    (function eachFrame() { undo(); requestAnimationFrame(eachFrame); })();
  }
  if (START_NOW)
    startUndoing();
</script></body></html>)";

struct HostileStart
{
    const char *name;
    bool later; // starts undoing only once the capture has shown the page masked
};

void PrintTo(const HostileStart &start, std::ostream *out)
{
    *out << start.name;
}

class BlurUntilConfirmedHostileX11Test : public ::testing::TestWithParam<HostileStart>
{
};

} // namespace

TEST_P(BlurUntilConfirmedHostileX11Test, NoFrameOfTheMovieShowsTheSecretOfAPageThatUndoesTheMask)
{
    TempLibrary library;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(640, 260));
    CaptureCoordinator &coordinator = capture.coordinator;
    ASSERT_TRUE(capture.loadPage(
        work.path(), QByteArray(kHostilePage).replace("START_NOW", GetParam().later ? "false" : "true")));
    const QRect plainInView(40, 20, 380, 70);
    const QRect secretInView(40, 130, 380, 70);
    // Unmasked, the secret is drawn as sharp as the plain field.
    double plain = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            const QImage shot = MaskedCompanionCapture::grabScreen();
            plain = sharpness(shot, capture.onScreen(plainInView));
            return plain > 8 && sharpness(shot, capture.onScreen(secretInView)) > plain * 0.8;
        },
        30000))
        << "the page is not drawn in clear before the capture";

    QString failure;
    const auto session = capture.record([&] { coordinator.start(RecordingTarget::standalone()); }, failure);
    ASSERT_TRUE(session) << failure.toStdString();
    if (GetParam().later) {
        // Recorded masked and uncovered for a while, then the page turns.
        keepRunning(1000);
        EXPECT_FALSE(capture.controller.isCovered());
        capture.view()->page()->runJavaScript(QStringLiteral("startUndoing()"), QWebEngineScript::MainWorld);
    }
    EXPECT_TRUE(waitUntil([&] { return capture.controller.isCovered(); }, 20000))
        << "the view is never covered";
    // The cover is told in the movie by its own colour where the page is white.
    const auto *cover = capture.view()->findChild<QLabel *>(QStringLiteral("webCompanionMaskCover"));
    ASSERT_NE(cover, nullptr);
    const int coverGrey = qGray(cover->palette().color(cover->backgroundRole()).rgb());
    ASSERT_LT(coverGrey, 247) << "the cover cannot be told from the page's white";
    keepRunning(1500);
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));
    EXPECT_TRUE(waitUntil([&] { return !capture.controller.isCovered(); }, 30000))
        << "the view stays covered after the capture";

    const QStringList pictures = movieFrames(session->filePath(QStringLiteral("video/walkthrough.mov")),
        work.filePath(QStringLiteral("frames")), QString(), failure);
    ASSERT_GE(pictures.size(), 10) << failure.toStdString();
    const double scale = MaskedCompanionCapture::movieScale(QImage(pictures.first()).width());
    // A corner of the page's white, clear of the fields and of the cover's words.
    const QRect whiteInView(560, 215, 60, 30);
    int covered = 0;
    for (const QString &name : pictures) {
        const QImage frame(name);
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        const double secret = sharpness(frame, scaled(capture.onScreen(secretInView), scale));
        EXPECT_LT(secret, plain * 0.35)
            << name.toStdString() << ": the secret field is sharp (" << secret << " against " << plain << ")";
        if (std::abs(meanGrey(frame, scaled(capture.onScreen(whiteInView), scale)) - coverGrey) < 4)
            ++covered;
    }
    // Recorded for a second and a half after the cover went up: drawn over the page.
    EXPECT_GT(covered, 0) << "no frame of the movie shows the cover";
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedHostileX11Test,
    ::testing::Values(HostileStart { "FromItsStart", false }, HostileStart { "DuringTheCapture", true }),
    [](const ::testing::TestParamInfo<HostileStart> &info) { return std::string(info.param.name); });

// A page's cursor image is drawn by the display over every blur of the page,
// and an SVG cursor can draw a field with its value: while a capture runs,
// the companion shows the plain arrow instead, and no frame of the real movie
// (which draws the pointer) holds the page's image. Here the page's cursor is
// a black square with the hot spot at its top left, where an arrow leaves the
// page's white showing.
namespace {

const char kCursorPage[] = R"(<html><head><style>html,body{margin:0;height:100%;background:#fff;
cursor:url("data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='64' height='64'%3E%3Crect width='64' height='64'/%3E%3CforeignObject width='64' height='64'%3E%3Cinput xmlns='http://www.w3.org/1999/xhtml' value='W8M3' style='width:60px'/%3E%3C/foreignObject%3E%3C/svg%3E") 0 0, auto}
</style></head><body></body></html>)";

// Whether the engine has set an image cursor for the companion (on its window).
bool showsImageCursor(QWidget *view)
{
    const QWindow *window = view->window()->windowHandle();
    return window && window->cursor().shape() == Qt::BitmapCursor;
}

void movePointer(QPoint to)
{
    QProcess::execute(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()) });
}

} // namespace

TEST(BlurUntilConfirmedCursorX11Test, NoFrameOfTheMovieShowsThePagesCursorImage)
{
    TempLibrary library;
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(640, 260));
    CaptureCoordinator &coordinator = capture.coordinator;
    ASSERT_TRUE(capture.loadPage(work.path(), kCursorPage));
    const QPoint pointer = capture.onScreen(QRect(300, 80, 1, 1)).topLeft();
    // Unmasked, the page's image is the cursor (the pointer moved until the engine says so).
    int step = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            movePointer(pointer + QPoint(++step % 2, 0));
            return showsImageCursor(capture.view());
        },
        30000))
        << "the page's cursor never shows";

    QString failure;
    const auto session = capture.record([&] { coordinator.start(RecordingTarget::standalone()); }, failure);
    ASSERT_TRUE(session) << failure.toStdString();
    // The pointer moves on the page while recorded, and the engine sets the page's cursor again.
    for (int move = 0; move < 20; ++move) {
        movePointer(pointer + QPoint(move % 2, 0));
        keepRunning(75);
    }
    coordinator.stop();
    ASSERT_TRUE(waitUntil([&] { return !coordinator.isRecording(); }, 120000));
    // The page's own cursor is back once the capture ends.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr) << "the arrow stays after the capture";

    const QStringList pictures = movieFrames(session->filePath(QStringLiteral("video/walkthrough.mov")),
        work.filePath(QStringLiteral("frames")), QString(), failure);
    ASSERT_GE(pictures.size(), 10) << failure.toStdString();
    const double scale = MaskedCompanionCapture::movieScale(QImage(pictures.first()).width());
    // Right of the hot spot and below it, past where an arrow reaches.
    const QRect beyondArrow(pointer + QPoint(30, 30), QSize(30, 30));
    for (const QString &name : pictures) {
        const QImage frame(name);
        ASSERT_FALSE(frame.isNull()) << name.toStdString();
        const double grey = meanGrey(frame, scaled(beyondArrow, scale));
        EXPECT_GT(grey, 200) << name.toStdString() << ": the page's cursor image is drawn (grey " << grey
                             << ")";
    }
}

// A drag shows a picture of what is dragged in a window of its own, over
// every blur of the page: an image of a field dragged across the page would
// show the field sharp. While the mask is on no drag starts (the pointer's
// release reaches the page as a plain release); unmasked, the same drag
// runs to its end.
namespace {

const char kDragPage[]
    = "<html><head><title>loaded</title><style>body{margin:0;background:#fff}</style></head><body>"
      "<img id=shown style='position:absolute;left:40px;top:40px;width:200px;height:60px' "
      "src=\"data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='200' height='60'%3E"
      "%3CforeignObject width='200' height='60'%3E%3Cinput xmlns='http://www.w3.org/1999/xhtml' "
      "autocomplete='one-time-code' value='W8M3X7Q9K2'/%3E%3C/foreignObject%3E%3C/svg%3E\">"
      "<script>var steps=[];function note(e){steps.push(e.type);document.title=steps.join(' ')}"
      "['mousedown','dragstart','dragend','mouseup'].forEach(function(t){addEventListener(t,note)})"
      "</script></body></html>";

class BlurUntilConfirmedDragX11Test : public ::testing::TestWithParam<bool>
{
};

} // namespace

TEST_P(BlurUntilConfirmedDragX11Test, NoDragOfTheMaskedPageStarts)
{
    const bool masked = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(400, 200));
    ASSERT_TRUE(capture.loadPage(work.path(), kDragPage));
    if (masked)
        capture.controller.setPrivacyMask(true);
    const auto title = [&] { return capture.view()->page()->title(); };
    // A person's drag: pressed on the image, moved 60 pixels and let go. A
    // drag runs in an event loop of its own until the release, so the
    // gesture runs beside the test, paced as a hand moves.
    const QPoint start = capture.onScreen(QRect(140, 70, 1, 1)).topLeft();
    QStringList gesture { QStringLiteral("mousemove"), QString::number(start.x()), QString::number(start.y()),
        QStringLiteral("mousedown"), QStringLiteral("1") };
    for (int step = 1; step <= 12; ++step) {
        // clock: the pointer's pace during the gesture, not a wait for a state
        gesture << QStringLiteral("sleep") << QStringLiteral("0.05") << QStringLiteral("mousemove")
                << QString::number(start.x() + 5 * step) << QString::number(start.y() + 2);
    }
    gesture << QStringLiteral("mouseup") << QStringLiteral("1");
    QProcess hand;
    hand.start(QStringLiteral("xdotool"), gesture);
    const bool ended = waitUntil(
        [&] {
            return title().contains(QLatin1String("mouseup")) || title().contains(QLatin1String("dragend"));
        },
        30000);
    EXPECT_TRUE(waitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000));
    endProcess(hand);
    ASSERT_TRUE(ended) << title().toStdString();
    if (masked)
        EXPECT_EQ(title().toStdString(), "mousedown dragstart mouseup");
    else
        EXPECT_TRUE(title().contains(QLatin1String("dragstart dragend"))) << title().toStdString();
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedDragX11Test, ::testing::Values(true, false),
    [](const ::testing::TestParamInfo<bool> &info) {
        return std::string(info.param ? "Masked" : "Unmasked");
    });

// A select's list opens in a window of the engine's own, outside every blur
// of the page, the chosen option in clear: while the mask is on, a secret
// select does not open (the press reaches the page and no window comes);
// unmasked, the same click opens its list, and a list open when the mask
// comes on closes.
namespace {

const char kSelectPage[]
    = "<html><head><title>loaded</title><style>body{margin:0;background:#fff}</style></head><body>"
      "<select id=s autocomplete=cc-exp style='position:absolute;left:40px;top:40px;width:200px;height:30px'>"
      "<option>W8M3X7Q9K2</option><option>B7</option></select>"
      "<script>var steps=[];function note(e){steps.push(e.type);document.title=steps.join(' ')}"
      "['mousedown','mouseup'].forEach(function(t){addEventListener(t,note)})</script></body></html>";

int visibleWindows()
{
    int count = 0;
    for (const QWindow *window : QGuiApplication::topLevelWindows())
        count += window->isVisible() ? 1 : 0;
    return count;
}

enum class SelectCase { masked, unmasked, openedBeforeTheMask };

class BlurUntilConfirmedSelectX11Test : public ::testing::TestWithParam<SelectCase>
{
};

} // namespace

TEST_P(BlurUntilConfirmedSelectX11Test, ASecretSelectsListDoesNotShowWhileMasked)
{
    const SelectCase selectCase = GetParam();
    QTemporaryDir work;
    ASSERT_TRUE(work.isValid());
    MaskedCompanionCapture capture(QSize(400, 200));
    ASSERT_TRUE(capture.loadPage(work.path(), kSelectPage));
    if (selectCase == SelectCase::masked)
        capture.controller.setPrivacyMask(true);
    const auto title = [&] { return capture.view()->page()->title(); };
    const int before = visibleWindows();
    const QPoint at = capture.onScreen(QRect(140, 55, 1, 1)).topLeft();
    QProcess hand;
    hand.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
            QStringLiteral("click"), QStringLiteral("1") });
    if (selectCase == SelectCase::masked) {
        // The whole click reaches the page: no list took the pointer.
        EXPECT_TRUE(waitUntil([&] { return title() == QLatin1String("mousedown mouseup"); }, 20000))
            << title().toStdString();
        EXPECT_EQ(visibleWindows(), before) << "a window opened on the click";
    } else {
        EXPECT_TRUE(waitUntil([&] { return visibleWindows() > before; }, 20000)) << "the list never opened";
    }
    EXPECT_TRUE(waitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000));
    endProcess(hand);
    if (selectCase == SelectCase::openedBeforeTheMask) {
        // The list a person opened before the capture goes as the mask comes.
        capture.controller.setPrivacyMask(true);
        EXPECT_TRUE(waitUntil([&] { return visibleWindows() == before; }, 20000)) << "the list stays open";
    }
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedSelectX11Test,
    ::testing::Values(SelectCase::masked, SelectCase::unmasked, SelectCase::openedBeforeTheMask),
    [](const ::testing::TestParamInfo<SelectCase> &info) {
        return std::string(info.param == SelectCase::masked ? "Masked"
                : info.param == SelectCase::unmasked        ? "Unmasked"
                                                            : "OpenedBeforeTheMask");
    });
