#include "Support/Capture/WebCompanionFixture.h"
#include "Support/DecodedText.h"
#include "Support/Grepped.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QWebEngineView>
#include <gtest/gtest.h>

// Forms whose frame document is a data: URL, percent-encoded or base64,
// pinned in the in-app web companion during a capture: the browser shows
// their passwords, no file of the library holds them in any decoding; a text
// field keeps its value.
namespace {

using tandrel::test::everythingDecoded;
using tandrel::test::grepped;
using tandrel::test::libraryText;
using tandrel::test::waitUntil;

const char *const kSecrets[] = { "Wd-4401", "Wd-4402", "Wd-4403" };
const char kKept[] = "Wd-keep-4404";

// Each box holds a frame on its right; a click on its left pins the box.
const char kPage[] = R"(<html><head><title>Data frames</title>
<style>body{margin:0;height:500px} div{position:absolute;left:0;width:700px;height:100px;background:#ccc}
iframe{position:absolute;left:300px;top:10px;width:300px;height:70px}</style></head>
<body>
<div style="top:0"><iframe src="data:text/html,%3Cinput%20type%3D%22password%22%20value%3D%22Wd-4401%22%3E"></iframe></div>
<div style="top:110px"><iframe src="data:text/html;base64,PGZvcm0+PGlucHV0IGF1dG9jb21wbGV0ZT0iY3VycmVudC1wYXNzd29yZCIgdmFsdWU9IldkLTQ0MDIiPjwvZm9ybT4="></iframe></div>
<div style="top:220px"><iframe src="data:text/html,%3Cp%3Eouter%3C%2Fp%3E%3Ciframe%20src%3D%22data%3Atext%2Fhtml%3Bbase64%2CPGlucHV0IHR5cGU9cGFzc3dvcmQgdmFsdWU9V2QtNDQwMz4%3D%22%3E%3C%2Fiframe%3E"></iframe></div>
<div style="top:330px"><iframe src="data:text/html,%3Cinput%20type%3Dtext%20value%3DWd-keep-4404%3E"></iframe></div>
</body></html>)";

class DataUrlPinsGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    DataUrlPinsGuiTest()
        : WebCompanionFixture(QSize(800, 500))
    {
    }
};

} // namespace

TEST_F(DataUrlPinsGuiTest, NoPasswordOfADataFrameInAnyFileOfTheLibrary)
{
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("data-frames.html"), kPage, path));
    // The page itself holds each secret, in some encoding: the check can find them.
    for (const char *secret : kSecrets)
        ASSERT_TRUE(everythingDecoded(QString::fromUtf8(kPage)).contains(QString::fromUtf8(secret))) << secret;

    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_NO_FATAL_FAILURE(pinEveryBox(session, path, 4));
    tandrel::test::spinEventLoop();
    stopAndWait();

    const QString stored = libraryText(library.root());
    for (const char *secret : kSecrets) {
        EXPECT_EQ(grepped(library.root(), QString::fromUtf8(secret)).toStdString(), "") << secret;
        EXPECT_FALSE(stored.contains(QString::fromUtf8(secret))) << secret;
    }
    EXPECT_TRUE(stored.contains(QStringLiteral("[REDACTED]")));
    const QString files = grepped(session.folder, QString::fromUtf8(kKept));
    EXPECT_TRUE(files.contains(QStringLiteral("pins/pin-"))) << "the text field keeps its value in the pin";
    EXPECT_TRUE(files.contains(QStringLiteral("events.jsonl"))) << "the text field keeps its value in web_pin";
}
