#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEngineScript>
#include <gtest/gtest.h>

// Each realm the page can reach proves to the mask that it was opened
// before the page could take its attachShadow. A page with nothing to hide,
// loaded while a capture runs, must not be held whole for want of an answer
// the page's world had not had time to give; and a frame that
// document.write puts in is opened before the write returns to the page.
namespace {

using tandrel::test::waitUntil;

const char kHarmless[] = R"(<html><body style="margin:0">
<div style="position:absolute;left:10px;top:10px;width:300px;height:80px;background:#ccc">HARMLESS7</div>
</body></html>)";

class BlurUntilConfirmedRealmProofGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    QString runInPage(const QString &script)
    {
        QString result;
        bool done = false;
        controller->webView()->page()->runJavaScript(
            script, QWebEngineScript::MainWorld, [&](const QVariant &value) {
                result = value.toString();
                done = true;
            });
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        return result;
    }
};

} // namespace

TEST_F(BlurUntilConfirmedRealmProofGuiTest, AHarmlessPageLoadedDuringACaptureKeepsItsPin)
{
    coordinator->startCaptureGeneric(SessionKind::workflow, std::nullopt);
    const Session session = waitForRecording();
    controller->setPrivacyMask(true);
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("harmless.html"), kHarmless, path));
    ASSERT_NO_FATAL_FAILURE(pinEveryBox(session, path, 1));
    ASSERT_EQ(run("document.documentElement.getAttribute('data-tandrel-masked')"), "1");
    QFile pin(QDir(session.filePath(QStringLiteral("pins"))).filePath(QStringLiteral("pin-1.json")));
    ASSERT_TRUE(pin.open(QIODevice::ReadOnly));
    const QByteArray stored = pin.readAll();
    EXPECT_TRUE(stored.contains("HARMLESS7")) << "the harmless page's pin was blanked: " << stored.toStdString();
}

// Written frames of every kind: with an address that loads slowly, one that
// loads at once, about:blank with a fragment, and none. The page's own
// script, on the line after the write, must find the frame's realm opened.
TEST_F(BlurUntilConfirmedRealmProofGuiTest, AWrittenFrameIsOpenedBeforeTheWriteReturns)
{
    controller->setPrivacyMask(true);
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("plain.html"), "<p>plain</p>", path));
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("start.html"), "<html><body><p>start</p></body></html>", path));
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    const char *const sources[] = { " src=\"plain.html\"", " src=\"about:blank#x\"", "",
        " srcdoc=\"<p>x</p>\"" };
    const char *const routes[] = { "write", "writeln" };
    for (const char *route : routes) {
        for (const char *source : sources) {
            // A new document of the page, made by the parser, whose script
            // writes the frame and looks at it on the next line.
            const QString written = QStringLiteral(
                "document.open(); document.write('<body><script>"
                "document.%1(\\'<iframe%2></iframe>\\');"
                "var a = frames[frames.length - 1].Element.prototype.attachShadow;"
                "document.title = /native code/.test(Function.prototype.toString.call(a)) ? \\'native\\' : \\'hooked\\';"
                "<\\/script></body>'); document.close(); 'ok'")
                                        .arg(QLatin1String(route), QString::fromLatin1(source).replace("\"", "\\\""));
            runInPage(written);
            QString seen;
            ASSERT_TRUE(waitUntil([&] {
                seen = runInPage(QStringLiteral("document.title"));
                return !seen.isEmpty() && seen != "start";
            }, 20000));
            EXPECT_EQ(seen, "hooked") << route << source;
        }
    }
}
