#include "Core/RecordFile.h"
#include "Core/TandrelJson.h"
#include "Support/Capture/CoordinatorFixture.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScriptCollection>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

using tandrel::test::spinEventLoop;
using tandrel::test::waitUntil;

class WebCompanionGuiTest : public tandrel::test::CoordinatorFixture
{
protected:
    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        controller = std::make_unique<WebCompanionController>(coordinator.get());
        controller->webView()->resize(800, 600);
        controller->webView()->show();
    }
    void TearDown() override { controller.reset(); }

    QWebEnginePage *page() const { return controller->webView()->page(); }

    QString writePage(const QString &name, const QString &html)
    {
        const QString path = pages.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html.toUtf8());
        return QUrl::fromLocalFile(path).toString();
    }
    bool load(const QString &url)
    {
        QSignalSpy finished(page(), &QWebEnginePage::loadFinished);
        controller->setUrlString(url);
        controller->loadURL();
        return waitUntil([&] { return !finished.isEmpty(); }, 30000) && finished.first().first().toBool();
    }
    QVariant run(const QString &script, quint32 world = QWebEngineScript::ApplicationWorld)
    {
        QVariant result;
        bool done = false;
        page()->runJavaScript(script, world, [&](const QVariant &value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        return result;
    }
    // A click of the user's own: input events into the view, which the page
    // sees as trusted, unlike anything its own scripts make.
    void realClick(const QPoint &at)
    {
        ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
        QWidget *input = controller->webView()->focusProxy();
        QTest::mouseMove(input, at);
        QTest::mouseClick(input, Qt::LeftButton, {}, at);
    }
    // Evaluations in Tandrel's world run in order: once this one answered,
    // everything the controller pushed into the page before it has run.
    void settle() { run(QStringLiteral("0")); }
    QStringList pinFiles(const Session &session) const
    {
        return QDir(session.filePath("pins")).entryList({ "pin-*.json" }, QDir::Files, QDir::Name);
    }
    QString page(const QString &name, const QString &body)
    {
        return writePage(name,
            QStringLiteral("<html><head><title>%1</title></head><body style='margin:0'>%2</body></html>")
                .arg(name, body));
    }
    bool painted(const QPoint &at, const QColor &color)
    {
        return waitUntil(
            [&] {
                return QColor(controller->webView()->grab(QRect(at, QSize(2, 2))).toImage().pixel(0, 0))
                    == color;
            },
            20000);
    }

    QList<QJsonObject> webLines(const Session &session)
    {
        QList<QJsonObject> result;
        for (const QJsonObject &line : eventLines(session))
            if (line.value("kind").toString().startsWith(QStringLiteral("web_")))
                result << line;
        return result;
    }
    QStringList pageScripts() const
    {
        QStringList names;
        for (const QWebEngineScript &script : page()->scripts().toList())
            names << script.name();
        return names;
    }

    QTemporaryDir pages;
    std::unique_ptr<WebCompanionController> controller;
};

struct MessageCase
{
    const char *name;
    QJsonValue body;
    // The web_* line it leaves ("kind note url"), or empty for none.
    QString line;
};

TEST_F(WebCompanionGuiTest, MessagesBecomeScrubbedCaptureEvents)
{
    const QList<MessageCase> cases {
        { "console",
            QJsonObject { { "kind", "console" }, { "payload", QJsonObject { { "text", "mail a@b.test" } } } },
            "web_console mail [REDACTED_EMAIL] -" },
        { "error",
            QJsonObject {
                { "kind", "error" }, { "payload", QJsonObject { { "url", "https://api.test/x?token=1" } } } },
            "web_net_fail https://api.test/x https://api.test/x" },
        { "navigation",
            QJsonObject { { "kind", "navigation" },
                { "payload", QJsonObject { { "url", "https://a.test/p?q=1#f" } } } },
            "web_nav https://a.test/p https://a.test/p" },
        { "navigationWithoutUrl",
            QJsonObject { { "kind", "navigation" }, { "payload", QJsonObject { { "title", "t" } } } }, "" },
        { "otherCase", QJsonObject { { "kind", "Pin" }, { "payload", QJsonObject {} } }, "" },
        { "kindNotText", QJsonObject { { "kind", 3 } }, "" },
        { "notAnObject", QJsonArray { "console" }, "" },
        { "payloadNotAnObject", QJsonObject { { "kind", "console" }, { "payload", "text" } },
            "web_console Web Event: web_console -" },
    };
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    QStringList expected;
    for (const MessageCase &c : cases) {
        controller->handleMessage(c.body);
        spinEventLoop();
        if (!c.line.isEmpty())
            expected << c.line;
        if (QString::fromLatin1(c.name).startsWith(QLatin1String("navigation"))) {
            EXPECT_EQ(controller->urlString(), QStringLiteral("https://a.test/p?q=1#f"))
                << "the real address";
        }
    }
    stopAndWait();

    QStringList lines;
    for (const QJsonObject &line : webLines(session))
        lines << QStringLiteral("%1 %2 %3")
                     .arg(line.value("kind").toString(), line.value("note").toString(),
                         line.value("url").toString(QStringLiteral("-")));
    EXPECT_EQ(lines.join(QLatin1Char('\n')).toStdString(), expected.join(QLatin1Char('\n')).toStdString());
}

TEST_F(WebCompanionGuiTest, APinnedElementLandsInTheCaptureScrubbed)
{
    const QString url = writePage(QStringLiteral("shop.html"),
        QStringLiteral("<html><head><title>Shop</title></head><body style='margin:0'>"
                       "<button id='buy' style='position:absolute;left:20px;top:30px;"
                       "width:200px;height:40px;background:#0a0'>Mail a@b.test</button>"
                       "<img src='missing.png'><script>console.log('ready');</script></body></html>"));
    coordinator->startCaptureGeneric(SessionKind::sop, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(load(url + QStringLiteral("?secret=1")));
    EXPECT_EQ(controller->urlString(), url + QStringLiteral("?secret=1"));

    // The first frame of the page is on screen before the pin's picture is taken.
    ASSERT_TRUE(waitUntil(
        [&] {
            return QColor(controller->webView()->grab(QRect(100, 40, 2, 2)).toImage().pixel(0, 0))
                == QColor(0, 0xaa, 0);
        },
        20000));
    controller->togglePinningMode();
    EXPECT_TRUE(controller->isPinningMode());
    ASSERT_TRUE(
        waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'").toString() == "yes"; }));
    settle();
    realClick(QPoint(120, 50));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(session.filePath("pins/pin-1.json")); }, 20000));
    spinEventLoop();
    stopAndWait();

    const QImage png(session.filePath("pins/pin-1.png"));
    ASSERT_FALSE(png.isNull());
    EXPECT_EQ(png.size(), QSize(200, 40));
    EXPECT_EQ(QColor(png.pixel(6, 6)), QColor(0, 0xaa, 0));
    const auto pin = TandrelJson::decodeObject(*RecordFile::read(session.filePath("pins/pin-1.json")));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->value("visibleText").toString(), QStringLiteral("Mail [REDACTED_EMAIL]"));
    EXPECT_EQ(pin->value("url").toString(), url) << "no query in stored addresses";
    EXPECT_EQ(pin->value("tagName").toString(), QStringLiteral("button"));

    QStringList kinds;
    for (const QJsonObject &line : webLines(session))
        kinds << line.value("kind").toString();
    EXPECT_TRUE(kinds.contains("web_pin"));
    EXPECT_TRUE(kinds.contains("web_console"));
    EXPECT_TRUE(kinds.contains("web_nav"));
    EXPECT_TRUE(kinds.contains("web_net_fail")) << "the missing image";
}

TEST_F(WebCompanionGuiTest, ThePageWorldReachesNeitherChannelNorControl)
{
    const QString url = writePage(QStringLiteral("probe.html"),
        QStringLiteral("<html><body><script>"
                       "document.title = typeof qt + '/' + typeof window.__tandrel_control;"
                       "try { window.__tandrel_control.setPrivacyMask(true); } catch (e) {}"
                       "</script></body></html>"));
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(load(url));
    EXPECT_EQ(
        run("document.title", QWebEngineScript::MainWorld).toString(), QStringLiteral("undefined/undefined"));
    EXPECT_EQ(run("typeof window.__tandrel_control").toString(), QStringLiteral("object"));
    EXPECT_EQ(
        run("document.documentElement.getAttribute('data-tandrel-masked')", QWebEngineScript::MainWorld),
        QVariant());
    // A page that fakes a report through the console path stays a console line only.
    run("console.log('{\"kind\":\"pin\"}')", QWebEngineScript::MainWorld);
    spinEventLoop();
    stopAndWait();
    for (const QJsonObject &line : webLines(session))
        EXPECT_NE(line.value("kind").toString(), QStringLiteral("web_pin"));
}

TEST_F(WebCompanionGuiTest, MaskCopiesComeAndGoAndLaterPagesMaskThemselves)
{
    EXPECT_EQ(pageScripts(), (QStringList { "tandrel-shadow-roots", "tandrel-page-script" }));
    controller->setPrivacyMask(true);
    controller->setPrivacyMask(true);
    EXPECT_TRUE(controller->isPrivacyMasked());
    // One page script, the copy that masks each document as it is made, beside the one that
    // opens shadow roots; asked twice, still one.
    EXPECT_EQ(pageScripts(), (QStringList { "tandrel-shadow-roots", "tandrel-page-script-masked" }));

    const QString url = writePage(QStringLiteral("login.html"),
        QStringLiteral("<html><body><input type=password value=x></body></html>"));
    ASSERT_TRUE(load(url));
    ASSERT_TRUE(waitUntil([&] {
        return run("document.documentElement.getAttribute('data-tandrel-masked')",
                   QWebEngineScript::MainWorld)
                   .toString()
            == "1";
    }));

    controller->setPrivacyMask(false);
    EXPECT_EQ(pageScripts(), (QStringList { "tandrel-shadow-roots", "tandrel-page-script" }));
    ASSERT_TRUE(waitUntil([&] {
        return run(
            "document.documentElement.getAttribute('data-tandrel-masked')", QWebEngineScript::MainWorld)
            .isNull();
    }));
}

TEST_F(WebCompanionGuiTest, LoadUsesTheTextAsItIsAndAFinishedLoadShowsTheAbsoluteAddress)
{
    EXPECT_EQ(controller->urlString(), QStringLiteral("about:blank"));
    controller->setUrlString(QStringLiteral("example.invalid/page"));
    controller->loadURL();
    EXPECT_EQ(controller->urlString(), QStringLiteral("example.invalid/page"));

    const QString url
        = writePage(QStringLiteral("page.html"), QStringLiteral("<html><body>hi</body></html>"));
    QDir().mkpath(pages.filePath("sub"));
    const QString typed
        = QUrl::fromLocalFile(pages.filePath("sub")).toString() + QStringLiteral("/../page.html");
    ASSERT_TRUE(load(typed));
    EXPECT_EQ(controller->urlString(), url);
    EXPECT_FALSE(controller->isLoading());
}

// A page that clicks for itself while "Pin" is on (every few milliseconds,
// by element.click() and by dispatched mouse events) pins nothing; the
// user's one real click pins one element, the one under the pointer.
TEST_F(WebCompanionGuiTest, OnlyTheUsersOwnClickPins)
{
    const QString url = page(QStringLiteral("forged.html"),
        QStringLiteral("<button id='real' style='position:absolute;left:20px;top:30px;width:200px;height:40px;"
                       "background:#0a0'>Real</button>"
                       "<button id='forged' style='position:absolute;left:20px;top:200px;width:200px;"
                       "height:40px'>FORGED synthetic target</button>"
                       "<script>var forged = document.getElementById('forged');"
                       "setInterval(function () { forged.click();"
                       "  forged.dispatchEvent(new MouseEvent('mouseover', { bubbles: true }));"
                       "  forged.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true }));"
                       "}, 20);</script>"));
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(load(url));
    ASSERT_TRUE(painted(QPoint(100, 40), QColor(0, 0xaa, 0)));
    controller->togglePinningMode();
    settle();
    // Long enough for the page's own clicks to have pinned many times over.
    EXPECT_FALSE(waitUntil([&] { return !pinFiles(session).isEmpty(); }, 1500)) << "script-made clicks pinned";
    EXPECT_EQ(pinFiles(session), QStringList()) << "script-made clicks pinned";
    // Nor was the forged element outlined by its forged hovering.
    EXPECT_EQ(run("document.getElementById('forged').style.outline", QWebEngineScript::MainWorld).toString(),
        QString());

    realClick(QPoint(120, 50));
    ASSERT_TRUE(waitUntil([&] { return !pinFiles(session).isEmpty(); }, 20000));
    EXPECT_FALSE(waitUntil([&] { return pinFiles(session).size() > 1; }, 1000)) << "a second pin";
    stopAndWait();
    ASSERT_EQ(pinFiles(session), QStringList { "pin-1.json" });
    const auto pin = TandrelJson::decodeObject(*RecordFile::read(session.filePath("pins/pin-1.json")));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->value("visibleText").toString(), QStringLiteral("Real"));
}

// "Pin" stays on across pages: after a new page has loaded, a click on it pins.
TEST_F(WebCompanionGuiTest, PinningSurvivesANavigation)
{
    const QString first = page(QStringLiteral("first.html"), QStringLiteral("<p>first</p>"));
    const QString second = page(QStringLiteral("second.html"),
        QStringLiteral("<div id='card' style='position:absolute;left:40px;top:60px;width:160px;height:80px;"
                       "background:#00a'>Second card</div>"));
    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    ASSERT_TRUE(load(first));
    controller->setPinningMode(true);
    controller->setPinningMode(true);
    EXPECT_TRUE(controller->isPinningMode());
    ASSERT_TRUE(load(second));
    ASSERT_TRUE(painted(QPoint(100, 100), QColor(0, 0, 0xaa)));
    settle();
    EXPECT_TRUE(controller->isPinningMode());
    realClick(QPoint(100, 100));
    ASSERT_TRUE(waitUntil([&] { return !pinFiles(session).isEmpty(); }, 20000));
    spinEventLoop();
    stopAndWait();
    const auto pin = TandrelJson::decodeObject(*RecordFile::read(session.filePath("pins/pin-1.json")));
    ASSERT_TRUE(pin);
    EXPECT_EQ(pin->value("visibleText").toString(), QStringLiteral("Second card"));

    controller->setPinningMode(false);
    EXPECT_FALSE(controller->isPinningMode());
}

} // namespace
