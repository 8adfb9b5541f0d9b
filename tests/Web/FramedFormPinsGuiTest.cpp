#include "Support/Capture/WebCompanionFixture.h"
#include "Support/Grepped.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

// Framed forms pinned in the in-app web companion during a capture: a
// password inside an iframe's srcdoc, however the page spelled it, reaches no
// file of the library (pins/, the web_pin line); a field a browser does not
// read as secret keeps its value.
namespace {

using tandrel::test::grepped;

using tandrel::test::spinEventLoop;
using tandrel::test::waitUntil;

const char *const kSecrets[] = { "Wf-3301", "Wf-3302", "Wf-3303", "Wf-3304" };
const char *const kKept[] = { "Wf-keep-3305", "Wf-keep-3306" };

// Each box holds a frame on its right; a click on its left pins the box.
const char kPage[] = R"(<html><head><title>Framed forms</title>
<style>body{margin:0;height:700px} div{position:absolute;left:0;width:700px;height:100px;background:#ccc}
iframe{position:absolute;left:300px;top:10px;width:300px;height:70px}</style></head>
<body>
<div style="top:0"><iframe srcdoc="<input type=&quot;password&quot; value=&quot;Wf-3301&quot;>"></iframe></div>
<div style="top:110px"><iframe srcdoc='&lt;form&gt;&lt;input type="password" value="Wf-3302"&gt;&lt;/form&gt;'></iframe></div>
<div style="top:220px"><iframe srcdoc="<iframe srcdoc=&quot;&amp;lt;input type=&amp;quot;password&amp;quot; value=&amp;quot;Wf-3303&amp;quot;&amp;gt;&quot;></iframe>"></iframe></div>
<div style="top:330px"><iframe srcdoc="<input type=&amp;#x70;assword value=Wf-3304>"></iframe></div>
<div style="top:440px"><iframe srcdoc="<input type=&quot;pass&amp;NewLine;word&quot; value=Wf-keep-3305>"></iframe></div>
<div style="top:550px"><iframe srcdoc="<input type=text value=Wf-keep-3306>"></iframe></div>
</body></html>)";

class FramedFormPinsGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    FramedFormPinsGuiTest()
        : WebCompanionFixture(QSize(800, 700))
    {
    }
};

} // namespace

TEST_F(FramedFormPinsGuiTest, NoPasswordOfAFramedFormInAnyFileOfTheLibrary)
{
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("framed.html"), kPage, path));

    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_NO_FATAL_FAILURE(pinEveryBox(session, path, 6));
    spinEventLoop();
    stopAndWait();

    for (const char *secret : kSecrets)
        EXPECT_EQ(grepped(library.root(), QString::fromUtf8(secret)).toStdString(), "") << secret;
    EXPECT_NE(grepped(session.folder, QStringLiteral("[REDACTED]")), QString());
    for (const char *kept : kKept) {
        const QString files = grepped(session.folder, QString::fromUtf8(kept));
        EXPECT_TRUE(files.contains(QStringLiteral("pins/pin-"))) << kept << " keeps its value in the pin";
        EXPECT_TRUE(files.contains(QStringLiteral("events.jsonl"))) << kept << " keeps its value in web_pin";
    }
}
