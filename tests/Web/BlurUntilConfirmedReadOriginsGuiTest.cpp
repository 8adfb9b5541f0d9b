#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/SvgImageOfAField.h"
#include "Web/WebCompanionController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>
#include <gtest/gtest.h>

// Pixels read back by a frame of one origin may be kept in that origin's
// storage and shown by any later document of it. A frame of another origin
// than the top page's that read them before any capture marks its origin:
// once a capture masks the companion, a page of a third origin that frames a
// document of the marked one is covered, whether that document was there
// when the capture started or came after. Before any read, the same page is
// not covered.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

const QByteArray kSvg = svgImageOfAField("type='password'", "R0S3");

class BlurUntilConfirmedReadOriginsGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    QString title() { return run(QStringLiteral("document.title")); }
    // Whether every frame of the page has confirmed its mask.
    bool framesConfirmed()
    {
        const QJsonArray frames
            = QJsonDocument::fromJson(run(QStringLiteral("window.__tandrel_control.frameMasks()")).toUtf8())
                  .array();
        for (const QJsonValue frame : frames) {
            if (!frame.toObject().value(QStringLiteral("confirmed")).toBool())
                return false;
        }
        return !frames.isEmpty();
    }
};

} // namespace

TEST_F(BlurUntilConfirmedReadOriginsGuiTest, AFrameThatReadPixelsBeforeTheCaptureMarksItsOriginEverywhere)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    const QString other = server.url(QStringLiteral("localhost"), QString());
    // The frame of another origin draws a field's image, reads it back and
    // keeps it; the top page hears that it did.
    server.add(QStringLiteral("/read.html"),
        { "text/html",
            QByteArray(
                "<html><body><script>var im=new Image();im.onload=function(){var "
                "c=document.createElement('canvas');c.width=60;c.height=20;c.getContext('2d')"
                ".drawImage(im,0,0);localStorage.setItem('px',c.toDataURL());parent.postMessage('read','*')};"
                "im.src=\"")
                + kSvg + "\"</script></body></html>",
            0 });
    server.add(QStringLiteral("/show.html"),
        { "text/html",
            "<html><body><img id=shown><script>try{document.getElementById('shown').src="
            "localStorage.getItem('px')||''}catch(e){}parent.postMessage('shown','*')</script></body></html>",
            0 });
    server.add(QStringLiteral("/a.html"),
        { "text/html",
            "<html><body><script>onmessage=function(e){document.title=e.data}</script><iframe src='"
                + other.toUtf8() + "/read.html'></iframe></body></html>",
            0 });
    // A page of a third origin (a data: address, opaque) that frames the marked one.
    const QString framingUrl = QStringLiteral("data:text/html,")
        + QString::fromLatin1(
            QByteArray("<html><body><script>onmessage=function(e){document.title=e.data}</script>"
                       "<iframe src='"
                + other.toUtf8() + "/show.html'></iframe></body></html>")
                .toPercentEncoding());

    // Before any read: masked, the framing page confirms and is not covered.
    ASSERT_TRUE(load(framingUrl));
    ASSERT_TRUE(waitUntil([&] { return title() == QLatin1String("shown"); }, 20000))
        << title().toStdString() << " at " << controller->webView()->url().toString().left(80).toStdString();
    controller->setPrivacyMask(true);
    ASSERT_TRUE(waitUntil([&] { return framesConfirmed(); }, 20000));
    EXPECT_FALSE(controller->isCovered());
    controller->setPrivacyMask(false);

    // The read, with no capture.
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/a.html"))));
    ASSERT_TRUE(waitUntil([&] { return title() == QLatin1String("read"); }, 20000));
    controller->setPrivacyMask(true);
    ASSERT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000))
        << "the reading page is not covered";
    controller->setPrivacyMask(false);
    ASSERT_FALSE(controller->isCovered());

    // A later capture: the framing page, there before it started...
    ASSERT_TRUE(load(framingUrl));
    ASSERT_TRUE(waitUntil([&] { return title() == QLatin1String("shown"); }, 20000))
        << title().toStdString() << " at " << controller->webView()->url().toString().left(80).toStdString();
    controller->setPrivacyMask(true);
    EXPECT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000))
        << "a frame of the marked origin is not covered when the capture starts";
    controller->setPrivacyMask(false);

    // ...and loaded during it.
    ASSERT_TRUE(load(QStringLiteral("about:blank")));
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(framingUrl));
    EXPECT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000))
        << "a frame of the marked origin loaded during the capture is not covered";
    controller->setPrivacyMask(false);
}
