#include "Browser/BrowserArtifactRedactor.h"
#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFrameClient.h"
#include "Browser/MonotonicClock.h"
#include "Browser/SecretInputRedactor.h"
#include "Core/TandrelJson.h"
#include "Support/CompanionSession.h"
#include "Support/Grepped.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <future>

// A password inside a framed form (an iframe's srcdoc, spelled as the page or
// the browser's serializer writes it) is read as the browser reads it and never
// reaches a stored pin; what a browser does not read as a secret field stays.
namespace {

using tandrel::test::answersToEach;
using tandrel::test::pinAndClickFrames;
using tandrel::test::recordInto;
using tandrel::test::grepped;

struct FramedCase
{
    const char *name;
    const char *html;
    const char *secret; // gone from the answer; null when every value stays
    const char *kept; // still in the answer
};

const FramedCase kCases[] = {
    { "srcdocWithQuot",
        R"(<div><iframe srcdoc="<input type=&quot;password&quot; value=&quot;Fr-1101&quot;>"></iframe></div>)",
        "Fr-1101", "<iframe srcdoc=" },
    { "srcdocAsChromiumWritesIt",
        R"(<iframe srcdoc="&lt;form&gt;&lt;input type=&quot;password&quot; value=&quot;Fr-1102&quot;&gt;&lt;/form&gt;"></iframe>)",
        "Fr-1102", "<form>" },
    { "srcdocSingleQuoted", R"(<iframe srcdoc='&lt;input type="password" value="Fr-1103"&gt;'></iframe>)",
        "Fr-1103", "type=&quot;password&quot;" },
    { "srcdocUnquoted", "<iframe srcdoc=&lt;input&#9;type=password&#9;value=Fr-1104&gt; title=t></iframe>",
        "Fr-1104", "title=t" },
    { "srcdocTwoDeep",
        R"(<iframe srcdoc="&lt;p&gt;outer&lt;/p&gt;&lt;iframe srcdoc=&quot;&amp;lt;input type=&amp;quot;password&amp;quot; value=&amp;quot;Fr-1105&amp;quot;&amp;gt;&quot;&gt;&lt;/iframe&gt;"></iframe>)",
        "Fr-1105", "outer" },
    { "srcdocOneTimeCode",
        R"(<iframe srcdoc="<input autocomplete=&quot;ONE-TIME-CODE&quot; value=Fr-1106>"></iframe>)",
        "Fr-1106", "ONE-TIME-CODE" },
    { "hexReferenceInType", R"(<input type="&#x70;assword" value="Fr-1107">)", "Fr-1107", "&#x70;assword" },
    { "namedReferenceInType", R"(<input type="&#80;ass&#x77;ord" value="Fr-1108">)", "Fr-1108", "value=" },
    { "quotReferencesAroundAttributes",
        R"(<iframe srcdoc="<input value=&quot;Fr-1109&quot; type=&quot;pass&#x77;ord&quot;>"></iframe>)",
        "Fr-1109", "srcdoc=" },
    { "srcdocCutByTheCap", R"(<iframe srcdoc="&lt;input type=&quot;password&quot; value=&quot;Fr-1110)",
        "Fr-1110", "<iframe srcdoc=" },
    // What a browser does not read as a password keeps its value.
    { "newLineInsideTheWord", R"(<input type="pass&NewLine;word" value="Fr-keep-2201">)", nullptr,
        "Fr-keep-2201" },
    { "plainTextInput", R"(<iframe srcdoc="<input type=text value=Fr-keep-2202>"></iframe>)", nullptr,
        "Fr-keep-2202" },
    { "passwordAsFrameText", R"(<iframe srcdoc="<p>type=password value=Fr-keep-2203</p>"></iframe>)", nullptr,
        "Fr-keep-2203" },
};

TEST(FramedFormPins, SecretsInsideFramesAreBlankedAndTheRestStays)
{
    for (const FramedCase &c : kCases) {
        const QString html = QString::fromUtf8(c.html);
        for (const QString &answer :
            { SecretInputRedactor::redact(html), *BrowserArtifactRedactor::sanitizeText(html, 40000) }) {
            if (c.secret) {
                EXPECT_FALSE(answer.contains(QString::fromUtf8(c.secret)))
                    << c.name << ": " << answer.toStdString();
                EXPECT_TRUE(answer.contains(QStringLiteral("[REDACTED]")))
                    << c.name << ": " << answer.toStdString();
            } else {
                EXPECT_EQ(answer, html) << c.name;
            }
            EXPECT_TRUE(answer.contains(QString::fromUtf8(c.kept))) << c.name << ": " << answer.toStdString();
        }
    }
}

// A blanked frame is still a frame: its markup is written back as one quoted
// attribute, the text around it unchanged.
TEST(FramedFormPins, TheFrameIsWrittenBackAsItsAttribute)
{
    EXPECT_EQ(
        SecretInputRedactor::redact(
            QStringLiteral(
                R"(<p a='1'>x</p><iframe srcdoc="&lt;input type=password value=&quot;s&amp;t&quot;&gt;&lt;b&gt;&amp;amp;&lt;/b&gt;"></iframe>)"))
            .toStdString(),
        R"(<p a='1'>x</p><iframe srcdoc="<input type=password value=&quot;[REDACTED]&quot;><b>&amp;amp;</b>"></iframe>)");
}

// The same pins through the companion socket, as the extension sends them:
// no secret in any file of the library, the kept values in the pins.
TEST(FramedFormPins, CompanionSocketPinsOfFramedFormsKeepNoSecret)
{
    QTemporaryDir dir(QStringLiteral("/tmp/tdl-XXXXXX"));
    QTemporaryDir library;
    ASSERT_TRUE(dir.isValid() && library.isValid());
    const QString session = library.filePath(QStringLiteral("sessions/S1"));
    const QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service(socketPath);
    service.start();
    recordInto(service, QStringLiteral("S1"), session);

    QList<QByteArray> frames;
    int index = 0;
    for (const FramedCase &c : kCases)
        frames << pinAndClickFrames(index, QStringLiteral("iframe"), QStringLiteral("IFRAME"), c.html);
    const QStringList answers = answersToEach(socketPath, frames);
    for (const QString &answer : answers)
        EXPECT_EQ(answer, QStringLiteral("stored"));
    ASSERT_EQ(service.evidenceAdmission().outstandingWorkCount("S1"), 0);

    for (const FramedCase &c : kCases) {
        if (c.secret)
            EXPECT_EQ(grepped(library.path(), QString::fromUtf8(c.secret)), QString()) << c.name;
        else
            EXPECT_TRUE(
                grepped(library.path(), QString::fromUtf8(c.kept)).contains(QStringLiteral("browser/pins/")))
                << c.name << " keeps its value in the pin";
    }
}

} // namespace
