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

// The value a page's HTML gives a password, one-time code or card field never
// reaches a stored pin; every other value does.
namespace {

using tandrel::test::answersToEach;
using tandrel::test::pinAndClickFrames;
using tandrel::test::recordInto;
using tandrel::test::grepped;

struct HtmlCase
{
    const char *name;
    const char *html;
    const char *expected;
};

const HtmlCase kHtmlCases[] = {
    { "doubleQuoted", R"(<input id="pw" type="password" value="hunter2">)",
        R"(<input id="pw" type="password" value="[REDACTED]">)" },
    { "singleQuotedUpperCase", "<INPUT TYPE='PASSWORD' VALUE='hunter2'>",
        "<INPUT TYPE='PASSWORD' VALUE='[REDACTED]'>" },
    { "unquoted", "<input type=password value=hunter2>", "<input type=password value=[REDACTED]>" },
    { "valueBeforeType", R"(<input value="hunter2" name="p" type="Password">)",
        R"(<input value="[REDACTED]" name="p" type="Password">)" },
    { "blanksBetween", "<input\tid=pw\n type = \"password\"\r\n\fvalue =\t'hunter2' />",
        "<input\tid=pw\n type = \"password\"\r\n\fvalue =\t'[REDACTED]' />" },
    { "slashSeparated", R"(<input/type="password"/value="hunter2"/>)",
        R"(<input/type="password"/value="[REDACTED]"/>)" },
    { "referenceInType", R"(<input type="pass&#119;ord" value="hunter2">)",
        R"(<input type="pass&#119;ord" value="[REDACTED]">)" },
    { "hexReferenceInType", R"(<input type="&#x50;assword" value="hunter2">)",
        R"(<input type="&#x50;assword" value="[REDACTED]">)" },
    { "quotedAngleBeforeType", R"(<input title="a > b" type="password" value="hunter2">)",
        R"(<input title="a > b" type="password" value="[REDACTED]">)" },
    { "repeatedType", R"(<input type="text" type="password" value="hunter2">)",
        R"(<input type="text" type="password" value="[REDACTED]">)" },
    { "repeatedAttributeWithoutValue", "<input type=password disabled disabled value=hunter2>",
        "<input type=password disabled disabled value=[REDACTED]>" },
    { "repeatedValue", R"(<input type=password value="hunter2" value='hunter2'>)",
        R"(<input type=password value="[REDACTED]" value='[REDACTED]'>)" },
    { "oneTimeCode", R"(<input inputmode="numeric" autocomplete="one-time-code" value="hunter2">)",
        R"(<input inputmode="numeric" autocomplete="one-time-code" value="[REDACTED]">)" },
    { "currentPassword", R"(<input autocomplete="section-login Current-Password" value="hunter2">)",
        R"(<input autocomplete="section-login Current-Password" value="[REDACTED]">)" },
    { "newPassword", "<input autocomplete=new-password value=hunter2>",
        "<input autocomplete=new-password value=[REDACTED]>" },
    { "cardNumber", R"(<input autocomplete="billing cc-number" value="hunter2">)",
        R"(<input autocomplete="billing cc-number" value="[REDACTED]">)" },
    { "cardCode", R"(<input autocomplete="cc-csc" value="hunter2">)",
        R"(<input autocomplete="cc-csc" value="[REDACTED]">)" },
    { "formPinnedWhole",
        R"(<form><input name="user" value="alice"><input type="password" name="pw" value="hunter2"><button>Go</button></form>)",
        R"(<form><input name="user" value="alice"><input type="password" name="pw" value="[REDACTED]"><button>Go</button></form>)" },
    { "insideAScript", R"(<script>if (a<b) f('<input type=password value=hunter2>')</script>)",
        R"(<script>[REDACTED]</script>)" },
    { "cutBeforeTheType", R"(<p>x</p><input value="hunter2" ty)", R"(<p>x</p><input value="[REDACTED]" ty)" },
    { "cutInsideTheValue", R"(<input type="password" value="hunt)",
        R"(<input type="password" value="[REDACTED])" },
    // Values that stay.
    { "textInput", R"(<input type="text" value="visible">)", R"(<input type="text" value="visible">)" },
    { "usernameFill", R"(<input autocomplete="username" value="alice">)",
        R"(<input autocomplete="username" value="alice">)" },
    { "emptyPassword", R"(<input type="password" value="">)", R"(<input type="password" value="">)" },
    { "otherElement", R"(<input-group type="password" value="kept">)",
        R"(<input-group type="password" value="kept">)" },
    { "passwordAsText", R"(<p>type="password" value="kept"</p>)", R"(<p>type="password" value="kept"</p>)" },
};

TEST(NoPasswordInPins, SecretFieldValuesAreRedactedAndOthersKept)
{
    for (const HtmlCase &c : kHtmlCases) {
        EXPECT_EQ(SecretInputRedactor::redact(QString::fromUtf8(c.html)).toStdString(), c.expected) << c.name;
        // Every text a pin stores passes the same rule.
        EXPECT_EQ(BrowserArtifactRedactor::sanitizeText(QString::fromUtf8(c.html), 40000)->toStdString(),
            c.expected)
            << c.name;
    }
}

TEST(NoPasswordInPins, TheCapOnAPinsHtmlCutsAfterTheSecretIsGone)
{
    const QString html = QStringLiteral("<input type=\"password\" value=\"hunter2hunter2\">");
    const auto cut = BrowserArtifactRedactor::sanitizeText(html, 35);
    EXPECT_FALSE(cut->contains(QStringLiteral("hunter"))) << cut->toStdString();
}

// A pin's HTML may be cut at any byte; no cut leaves any of a secret
// field's value, whichever state of a tag the text ends in.
TEST(NoPasswordInPins, NoCutOfAPageKeepsASecret)
{
    const char *pages[] = {
        "<p>a</p><input value='Zq9Xw7' s=x title = \"t\" type=password>",
        "<input type=password value=\"Zq9Xw7\" title = 't' data-a=b/>",
        "<input value=Zq9Xw7 a= b c=d type=password>",
        "<INPUT VALUE = 'Zq9Xw7'\tB =\n C TYPE=PASSWORD>",
        "<input autocomplete=current-password value=Zq9Xw7&amp;x d=\"&quot;\">",
    };
    for (const char *page : pages) {
        const QString html = QString::fromUtf8(page);
        for (qsizetype length = 0; length <= html.size(); ++length) {
            const QString cut = html.left(length);
            EXPECT_FALSE(SecretInputRedactor::redact(cut).contains(QStringLiteral("Zq")))
                << cut.toStdString() << " -> " << SecretInputRedactor::redact(cut).toStdString();
        }
    }
}

struct PinCase
{
    const char *secret;
    const char *outerHTML;
};

// Pins as the browser extension sends them through the companion socket,
// the element's HTML as the page wrote it.
const PinCase kSocketPins[] = {
    { "Sock-dq-4411", R"(<input id="pw" type="password" value="Sock-dq-4411">)" },
    { "Sock-sq-4412", "<INPUT id=pw2 TYPE='Password' VALUE='Sock-sq-4412'>" },
    { "Sock-uq-4413", "<input type=password value=Sock-uq-4413>" },
    { "Sock-form-4414",
        R"(<form action="/login"><label>User <input name="u" value="alice"></label>
<input
  value="Sock-form-4414"
  type="password"/><button>Sign in</button></form>)" },
    { "Sock-otp-4415", R"(<input autocomplete="one-time-code" value="Sock-otp-4415">)" },
    { "Sock-page-4416",
        R"(<html><body><h1>Log in</h1><input type="password" value="Sock-page-4416"></body></html>)" },
};

TEST(NoPasswordInPins, CompanionSocketPinsKeepNoSecret)
{
    QTemporaryDir dir(QStringLiteral("/tmp/tdl-XXXXXX"));
    QTemporaryDir session;
    ASSERT_TRUE(dir.isValid() && session.isValid());
    const QString socketPath = dir.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service(socketPath);
    service.start();
    recordInto(service, QStringLiteral("S1"), session.path());

    QList<QByteArray> frames;
    int index = 0;
    for (const PinCase &c : kSocketPins)
        frames << pinAndClickFrames(index, QStringLiteral("#pw"), QStringLiteral("INPUT"), c.outerHTML);
    const QByteArray plain
        = R"({"schema":1,"kind":"pin","sessionID":"S1","timestamp":3,"payload":{"index":99,)"
          R"("outerHTML":"<input type=\"text\" value=\"Plain-text-4417\">"}})";
    frames << plain;
    const QStringList answers = answersToEach(socketPath, frames);
    for (const QString &answer : answers)
        EXPECT_EQ(answer, QStringLiteral("stored"));
    ASSERT_EQ(service.evidenceAdmission().outstandingWorkCount("S1"), 0);

    for (const PinCase &c : kSocketPins)
        EXPECT_EQ(grepped(session.path(), QString::fromUtf8(c.secret)), QString()) << c.secret;
    EXPECT_NE(grepped(session.path(), QStringLiteral("[REDACTED]")), QString());
    EXPECT_NE(grepped(session.path(), QStringLiteral("Plain-text-4417")), QString())
        << "a text input keeps its value";
}

} // namespace
