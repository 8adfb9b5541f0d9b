#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionBridge.h"
#include "Web/WebCompanionController.h"
#include "Web/WebCompanionPage.h"

#include <QColor>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

// Every word the page script says (a document made, a mask confirmed) names
// the top document it is about, and Tandrel takes the ones that lift a cover
// only from the document the engine names as its own now. A document that
// is gone (navigated from, replaced by document.open(), left by history)
// and whose words come late lifts nothing of what shows since: the new
// document stays covered until it has confirmed its own mask.
namespace {

using namespace tandrel::test;

// Green whole, so any of its pixels on the screen shows; drawn once, then
// busy past the confirmation's timeout, then its title says it is free. Its
// mask takes three drawings to confirm, so it cannot confirm while busy; it
// may confirm before (its question run a drawing ahead of this script), and
// is then rightly shown: the grabs are judged against its own confirmation.
const char kBusyGreen[] = R"(<html><head><title>green</title></head><body style="margin:0;background:#0c0">
<input autocomplete=one-time-code value=OTP55190 style="position:absolute;left:10px;top:10px;width:300px;height:40px;font-size:30px">
<script>
  requestAnimationFrame(function () { setTimeout(function () {
    var t = Date.now(); while (Date.now() - t < 3000) {} document.title = 'free'; }, 0); });
</script></body></html>)";

const char kOldPage[] = R"(<html><head><title>old</title></head><body style="margin:0;background:#fff">
<p style="font-size:30px">The page before</p></body></html>)";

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

// How the old document goes while its own confirmation is slow (its main
// thread busy from the same script).
struct Leaving
{
    const char *name;
    // Run in the old document's own world, with the green page's address
    // and markup put in.
    const char *script;
};

const Leaving kLeavings[] = {
    { "NavigatedToAnotherOrigin",
        "location.href = 'GREEN_URL'; var t = Date.now(); while (Date.now() - t < 800) {} 'ok'" },
    { "ReplacedByDocumentOpen",
        "var html = GREEN_HTML; setTimeout(function () { document.open(); document.write(html); "
        "document.close(); }, 0); "
        "var t = Date.now(); while (Date.now() - t < 800) {} 'ok'" },
    { "LeftByHistoryBack", "history.back(); var t = Date.now(); while (Date.now() - t < 800) {} 'ok'" },
};

class BlurUntilConfirmedDocumentWordsX11Test : public ::testing::TestWithParam<Leaving>
{
};

QString documentIdOf(QWebEnginePage *page)
{
    QString id;
    bool answered = false;
    page->runJavaScript(QStringLiteral("window.__tandrel_control.documentId()"),
        QWebEngineScript::ApplicationWorld, [&](const QVariant &result) {
            id = result.toString();
            answered = true;
        });
    return waitUntil([&] { return answered; }, 20000) ? id : QString();
}

} // namespace

// The old document's words keep coming, late (its confirmation of the
// newest question, and that it was made), while the new one is busy: no
// screen grab shows the new page before Tandrel has heard the new
// document's own confirmation.
TEST_P(BlurUntilConfirmedDocumentWordsX11Test, AGoneDocumentsLateWordsLiftNoCover)
{
    const Leaving &leaving = GetParam();
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/old.html"), { "text/html", kOldPage });
    server.add(QStringLiteral("/green.html"), { "text/html", kBusyGreen });
    const QString green = server.url(QStringLiteral("localhost"), QStringLiteral("/green.html"));
    MaskedCompanionCapture capture(QSize(480, 240));
    WebCompanionController &controller = capture.controller;
    auto *page = qobject_cast<WebCompanionPage *>(capture.view()->page());
    ASSERT_TRUE(page);
    const auto title = [&] { return page->title(); };
    if (QByteArray(leaving.name) == "LeftByHistoryBack") {
        // The green page first, so that history goes back to it (it is not
        // kept whole: served not to be stored, it is loaded again).
        ASSERT_TRUE(capture.load(green));
        ASSERT_TRUE(waitUntil([&] { return title() == QLatin1String("free"); }, 30000));
    }
    ASSERT_TRUE(capture.load(server.url(QStringLiteral("/old.html")).toString()));
    controller.setPrivacyMask(true);
    const auto shown = std::make_shared<bool>(false);
    controller.whenShown([shown] { *shown = true; });
    ASSERT_TRUE(waitUntil([&] { return *shown; }, 20000));
    ASSERT_TRUE(waitUntil([&] { return greenOnScreen(capture) == 0 && !controller.isChecking(); }, 20000));
    const QString oldDocument = documentIdOf(page);
    ASSERT_EQ(oldDocument.size(), 24) << qPrintable(oldDocument);

    // Heard after the controller (connected first) has taken it.
    auto *bridge = controller.findChild<WebCompanionBridge *>();
    ASSERT_TRUE(bridge);
    bool newConfirmed = false;
    QObject::connect(bridge, &WebCompanionBridge::messagePosted, page, [&](const QJsonValue &body) {
        const QJsonObject message = body.toObject();
        const QString document
            = message.value(QStringLiteral("payload")).toObject().value(QStringLiteral("document")).toString();
        if (message.value(QStringLiteral("kind")).toString() == QLatin1String("maskShown") && !document.isEmpty()
            && document != oldDocument)
            newConfirmed = true;
    });
    const QString greenMarkup = QString::fromUtf8(
        QJsonDocument(QJsonArray { QString::fromUtf8(kBusyGreen) }).toJson(QJsonDocument::Compact))
                                    .chopped(1)
                                    .mid(1);
    page->runJavaScript(QString::fromLatin1(leaving.script)
                            .replace(QLatin1String("GREEN_URL"), green)
                            .replace(QLatin1String("GREEN_HTML"), greenMarkup),
        QWebEngineScript::MainWorld);
    int grabs = 0;
    int greenGrabs = 0;
    int unconfirmedGrabs = 0;
    bool madeSaid = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            // (Its history entry may keep the title its last visit ended with.)
            if (madeSaid && title() == QLatin1String("free"))
                return true;
            // What the gone document would say, as late as it can come: that
            // it was made (once the new one is up), and its mask confirmed
            // for every question.
            if (!madeSaid && title() == QLatin1String("green")) {
                emit page->documentMade(oldDocument, false, MadeDocument());
                madeSaid = true;
            }
            controller.handleMessage(QJsonObject { { QStringLiteral("kind"), QStringLiteral("maskShown") },
                { QStringLiteral("payload"),
                    QJsonObject {
                        { QStringLiteral("token"), 1e15 }, { QStringLiteral("document"), oldDocument } } } });
            // Judged by what Tandrel had heard when the grab was taken.
            const bool confirmedBefore = newConfirmed;
            ++grabs;
            unconfirmedGrabs += confirmedBefore ? 0 : 1;
            greenGrabs += !confirmedBefore && greenOnScreen(capture) > 0 ? 1 : 0;
            return false;
        },
        30000))
        << "the green page never says it is free";
    EXPECT_GT(grabs, 0);
    EXPECT_EQ(greenGrabs, 0) << "of " << unconfirmedGrabs
                             << " grabs taken before the new document confirmed its mask show it";
    std::printf("%d of %d grabs before the new document confirmed\n", unconfirmedGrabs, grabs);
    // Free, it confirms its own mask and shows.
    EXPECT_TRUE(waitUntil([&] { return greenOnScreen(capture) > 0; }, 20000)) << "covered for good";
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedDocumentWordsX11Test,
    ::testing::ValuesIn(kLeavings),
    [](const ::testing::TestParamInfo<Leaving> &info) { return std::string(info.param.name); });
