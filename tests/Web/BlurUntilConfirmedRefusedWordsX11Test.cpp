#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PageServer.h"
#include "Support/ProcessEnd.h"
#include "Web/WebCompanionController.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QProcess>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

// A page served sandboxed without modals has every prompt refused, so the
// page script's words (a document made, a popup's doubt) cannot be said while
// the page waits. Such a page is still covered from its creation until it
// confirms its mask, and the "has not confirmed" cover comes while it cannot;
// it vouches for no popup, whose list stays covered.
namespace {

using namespace tandrel::test;

const QByteArray kSandboxed = "Content-Security-Policy: sandbox allow-scripts\r\n";

// Green whole, so any of its pixels on the screen shows; drawn once, then
// busy past the confirmation's timeout from just after its second frame
// (before the three frames a confirmation waits for), then its title says
// it is free.
const char kBusyGreenPage[] = R"(<html><head><title>two</title></head><body style="margin:0;background:#0c0">
<input id=otp autocomplete=one-time-code value=OTP55190 style="position:absolute;left:10px;top:10px;width:300px;height:40px;font-size:30px">
<script>
  requestAnimationFrame(function () { requestAnimationFrame(function () { setTimeout(function () {
    var t = Date.now(); while (Date.now() - t < 3000) {} document.title = 'free'; }, 0); }); });
</script></body></html>)";

const char kPlainPage[] = R"(<html><head><title>plain</title></head><body style="margin:0;background:#fff">
<p style="font-size:30px">A plain page</p></body></html>)";

const char kSelectPage[] = R"(<html><head><title>loaded</title></head><body style="margin:0;background:#fff">
<select id=owner style="position:absolute;left:40px;top:40px;width:200px;height:30px">
<option>W8M3X7Q9K2</option><option>B7</option></select></body></html>)";

// Pixels of the green page in the view's box on the screen.
int greenOnScreen(const MaskedCompanionCapture &capture)
{
    const QImage image
        = MaskedCompanionCapture::grabScreen().copy(capture.onScreen(capture.view()->rect())).scaled(60, 30);
    int green = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c(image.pixel(x, y));
            green += c.green() > 150 && c.red() < 80 && c.blue() < 80 ? 1 : 0;
        }
    }
    return green;
}

bool isEngineWindow(const QWidget *window, const QWidget *view)
{
    if (!window->isWindow() || window == view->window() || !window->isVisible())
        return false;
    for (const QWidget *owner = window->parentWidget(); owner; owner = owner->parentWidget()) {
        if (owner == view)
            return true;
    }
    return false;
}

bool coveredWhole(const QWidget *popup)
{
    for (const QWidget *child : popup->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->objectName() == QLatin1String("webCompanionPopupCover") && child->isVisible()
            && child->geometry().contains(popup->rect()))
            return true;
    }
    return false;
}

// Counts the paints of the engine's own windows (a select's list) and those
// not covered.
class PopupPaints : public QObject
{
public:
    explicit PopupPaints(const QWidget *view)
        : m_view(view)
    {
        qApp->installEventFilter(this);
    }
    ~PopupPaints() override { qApp->removeEventFilter(this); }
    int paints = 0;
    int uncovered = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && isEngineWindow(static_cast<QWidget *>(watched), m_view)) {
            ++paints;
            uncovered += coveredWhole(static_cast<QWidget *>(watched)) ? 0 : 1;
        }
        return false;
    }

private:
    const QWidget *m_view;
};

QWidget *openEngineWindow(const QWidget *view)
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (isEngineWindow(window, view))
            return window;
    }
    return nullptr;
}

} // namespace

// Navigated to while masked: no screen grab shows the sandboxed page before
// it confirmed its mask; busy past the timeout, it gets the "has not
// confirmed" cover; free, it confirms and shows, masked.
TEST(BlurUntilConfirmedRefusedWordsX11Test, ASandboxedPageIsCoveredUntilItConfirms)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/plain.html"), { "text/html", kPlainPage });
    server.add(QStringLiteral("/busy.html"), { "text/html", kBusyGreenPage, 0, -1, false, kSandboxed });
    MaskedCompanionCapture capture(QSize(480, 240));
    WebCompanionController &controller = capture.controller;
    ASSERT_TRUE(capture.load(server.url(QStringLiteral("/plain.html")).toString()));
    controller.setPrivacyMask(true);
    const auto shown = std::make_shared<bool>(false);
    controller.whenShown([shown] { *shown = true; });
    ASSERT_TRUE(waitUntil([&] { return *shown; }, 20000));

    controller.setUrlString(server.url(QStringLiteral("/busy.html")).toString());
    controller.loadURL();
    const auto title = [&] { return controller.webView()->page()->title(); };
    int grabs = 0;
    int greenGrabs = 0;
    bool notConfirmedCover = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            if (title() == QLatin1String("free"))
                return true;
            ++grabs;
            greenGrabs += greenOnScreen(capture) > 0 ? 1 : 0;
            notConfirmedCover = notConfirmedCover || controller.isCovered();
            return false;
        },
        30000))
        << "the page never says it is free";
    EXPECT_GT(grabs, 0);
    EXPECT_EQ(greenGrabs, 0) << "of " << grabs << " grabs show the page before it confirmed its mask";
    EXPECT_TRUE(notConfirmedCover) << "no \"has not confirmed\" cover while the page could not answer";
    // Free, it confirms and shows.
    EXPECT_TRUE(waitUntil([&] { return greenOnScreen(capture) > 0; }, 20000)) << "covered for good";
}

// A sandboxed page cannot say in time that a popup's owner became secret: it
// vouches for none, and a plain select's list stays covered at every paint.
TEST(BlurUntilConfirmedRefusedWordsX11Test, ASandboxedPageVouchesForNoPopup)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/select.html"), { "text/html", kSelectPage, 0, -1, false, kSandboxed });
    MaskedCompanionCapture capture(QSize(480, 360));
    WebCompanionController &controller = capture.controller;
    ASSERT_TRUE(capture.load(server.url(QStringLiteral("/select.html")).toString()));
    controller.setPrivacyMask(true);
    const auto shown = std::make_shared<bool>(false);
    controller.whenShown([shown] { *shown = true; });
    ASSERT_TRUE(waitUntil([&] { return *shown; }, 20000));

    PopupPaints paints(capture.view());
    const QPoint at = capture.onScreen(QRect(QPoint(140, 55), QSize(1, 1))).topLeft();
    QProcess hand;
    hand.start(QStringLiteral("xdotool"),
        { QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
            QStringLiteral("1") });
    EXPECT_TRUE(waitUntil([&] { return hand.state() == QProcess::NotRunning; }, 20000));
    endProcess(hand);
    ASSERT_TRUE(waitUntil([&] { return paints.paints > 0; }, 20000)) << "the select's list never opens";
    // The list stays covered for as long as it is up (its own paints judged,
    // and the question Tandrel asks the page again and again answered).
    QWidget *popup = openEngineWindow(capture.view());
    ASSERT_NE(popup, nullptr);
    const int seen = paints.paints;
    capture.view()->page()->runJavaScript(
        QStringLiteral("owner.options[0].text = 'W8M3X7Q9K4'; 'ok'"), QWebEngineScript::MainWorld);
    ASSERT_TRUE(waitUntil([&] { return paints.paints > seen; }, 20000)) << "the list does not draw a change";
    EXPECT_EQ(paints.uncovered, 0) << "of " << paints.paints << " paints of the list";
    EXPECT_TRUE(openEngineWindow(capture.view()) == nullptr || coveredWhole(openEngineWindow(capture.view())));
    QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("Escape") });
}
