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

// Fields of a page pinned in the in-app web companion during a capture: no
// password, one-time code or card value reaches any file of the session, a
// text field's value does.
namespace {

using tandrel::test::grepped;

using tandrel::test::spinEventLoop;
using tandrel::test::waitUntil;

struct Target
{
    const char *what;
    QPoint at;
};

// Where each field sits on the page below, and what a click there pins.
const Target kTargets[] = {
    { "password, value=\"…\"", { 20, 20 } },
    { "password, VALUE='…'", { 20, 60 } },
    { "password, unquoted", { 20, 100 } },
    { "form pinned whole", { 20, 150 } },
    { "one-time code", { 20, 270 } },
    { "text field", { 20, 310 } },
    // Pinned with what holds it, so its own style is copied as the page
    // wrote it: the page's sheet draws it as discs, and its style ends
    // inside an open comment, which would swallow anything put after it.
    { "field drawn as discs, its style ending in an open comment, pinned with its box", { 420, 20 } },
    { "whole page", { 600, 500 } },
};

const char *const kSecrets[]
    = { "Web-dq-5511", "Web-sq-5512", "Web-uq-5513", "Web-form-5514", "Web-otp-5515", "Web-disc-5517" };

const char kPage[] = R"(<html><head><title>Log in</title><style>.discs { -webkit-text-security: disc }</style></head>
<body style="margin:0;height:590px">
<input id="a" type="password" value="Web-dq-5511" style="position:absolute;left:10px;top:10px;width:150px;height:30px">
<INPUT id=b TYPE=PASSWORD VALUE='Web-sq-5512' style="position:absolute;left:10px;top:50px;width:150px;height:30px">
<input id=c type=password value=Web-uq-5513 style="position:absolute;left:10px;top:90px;width:150px;height:30px">
<form id="f" style="position:absolute;left:10px;top:140px;width:320px;height:100px;margin:0;background:#ccc">
  <input type="password" value="Web-form-5514" style="position:absolute;left:150px;top:40px;width:150px">
</form>
<input id="e" autocomplete="one-time-code" value="Web-otp-5515" style="position:absolute;left:10px;top:260px;width:150px;height:30px">
<input id="t" type="text" value="Web-plain-5516" style="position:absolute;left:10px;top:300px;width:150px;height:30px">
<div id="d" style="position:absolute;left:400px;top:10px;width:340px;height:80px;background:#ddd">
  <input class="discs" value="Web-disc-5517" style="position:absolute;left:160px;top:20px;width:150px;color:#000 /*">
</div>
</body></html>)";

class NoPasswordInPinsGuiTest : public tandrel::test::WebCompanionFixture,
                                public ::testing::WithParamInterface<SessionKind>
{
protected:
    NoPasswordInPinsGuiTest()
        : WebCompanionFixture(QSize(800, 600))
    {
    }
    void realClick(const QPoint &at)
    {
        ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
        QWidget *input = controller->webView()->focusProxy();
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
    }
    static int pinCount(const Session &session)
    {
        return static_cast<int>(
            QDir(session.filePath("pins")).entryList({ "pin-*.json" }, QDir::Files).size());
    }
};

} // namespace

TEST_P(NoPasswordInPinsGuiTest, EveryPinOfTheCaptureKeepsNoSecret)
{
    const QString path = pages.filePath(QStringLiteral("login.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPage);
    file.close();

    coordinator->startCaptureGeneric(GetParam(), std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    // The page has painted its form before anything is pinned.
    ASSERT_TRUE(waitUntil(
        [&] {
            return QColor(controller->webView()->grab(QRect(20, 150, 2, 2)).toImage().pixel(0, 0))
                == QColor(0xcc, 0xcc, 0xcc);
        },
        20000));
    controller->setPinningMode(true);
    ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
    run(QStringLiteral("0"));

    int pinned = 0;
    for (const Target &target : kTargets) {
        realClick(target.at);
        ASSERT_TRUE(waitUntil([&] { return pinCount(session) == pinned + 1; }, 20000)) << target.what;
        ++pinned;
    }
    spinEventLoop();
    stopAndWait();

    const QString folder = session.folder;
    for (const char *secret : kSecrets)
        EXPECT_EQ(grepped(folder, QString::fromUtf8(secret)).toStdString(), "") << secret;
    EXPECT_NE(grepped(folder, QStringLiteral("[REDACTED]")), QString());
    const QString plain = grepped(folder, QStringLiteral("Web-plain-5516"));
    EXPECT_TRUE(plain.contains(QStringLiteral("events.jsonl"))) << "a text field keeps its value";
    EXPECT_TRUE(plain.contains(QStringLiteral("pins/pin-"))) << "a text field keeps its value";
}

INSTANTIATE_TEST_SUITE_P(Captures, NoPasswordInPinsGuiTest,
    ::testing::Values(SessionKind::webFeedback, SessionKind::workflow),
    [](const ::testing::TestParamInfo<SessionKind> &info) {
        return info.param == SessionKind::webFeedback ? std::string("Review") : std::string("Workflow");
    });
