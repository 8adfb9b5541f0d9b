#include "Support/Capture/MaskedMovie.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/PageServer.h"
#include "Web/WebCompanionBridge.h"
#include "Web/WebCompanionController.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QJsonObject>
#include <QLabel>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

// No grace period: from the moment the mask goes on, and from the creation
// of every new top document while it is on, the view shows Tandrel's own
// cover ("Checking the page") and none of the page's pixels until the page
// has confirmed its mask. A page that confirms at once is shown at once.
namespace {

using namespace tandrel::test;

// Busy from the next task on for `ms`, then its title says so.
const char kBusyPage[] = R"(<html><head><title>one</title></head><body style="margin:0;background:#fff">
<input id=otp autocomplete=one-time-code value=OTP88231 style="position:absolute;left:10px;top:10px;width:300px;height:40px;font-size:30px">
<script>
  window.busy = function (ms) { setTimeout(function () { var t = Date.now(); while (Date.now() - t < ms) {} document.title = 'free'; }, 0); };
</script></body></html>)";

// Draws its field once, then its main thread is busy: it cannot confirm its
// mask until it is free, and says so in its title.
const char kSlowToConfirm[] = R"(<html><head><title>two</title></head><body style="margin:0;background:#fff">
<input id=otp autocomplete=one-time-code value=OTP55190 style="position:absolute;left:10px;top:10px;width:300px;height:40px;font-size:30px">
<script>
  requestAnimationFrame(function () { setTimeout(function () {
    var t = Date.now(); while (Date.now() - t < 1500) {} document.title = 'free'; }, 0); });
</script></body></html>)";

const char kPlainPage[] = R"(<html><head><title>plain</title></head><body style="margin:0;background:#fff">
<p style="font-size:30px">A plain page</p></body></html>)";

class BlurUntilConfirmedCheckingCoverX11Test : public ::testing::Test
{
protected:
    BlurUntilConfirmedCheckingCoverX11Test()
        : capture(QSize(480, 240))
        , controller(&capture.controller)
    {
    }

    bool covered() const { return controller->isChecking() || controller->isCovered(); }

    // Pixels dark enough to be the field's text, in the field's box on the screen.
    int darkInField()
    {
        const QImage image = MaskedCompanionCapture::grabScreen().copy(capture.onScreen(QRect(10, 10, 300, 40)));
        int dark = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                dark += QColor(image.pixel(x, y)).lightness() < 96 ? 1 : 0;
        }
        return dark;
    }
    QString writePage(const QString &name, const char *html)
    {
        const QString path = pages.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
        return QUrl::fromLocalFile(path).toString();
    }
    QString run(const QString &script)
    {
        QString result;
        bool done = false;
        controller->webView()->page()->runJavaScript(
            script, QWebEngineScript::ApplicationWorld, [&](const QVariant &value) {
                result = value.toString();
                done = true;
            });
        EXPECT_TRUE(waitUntil([&] { return done; }, 20000));
        return result;
    }

    QTemporaryDir pages;
    MaskedCompanionCapture capture;
    WebCompanionController *controller;
};

// Records, at every paint of the view's own widgets (not Tandrel's covers),
// the page's title and whether the view was covered.
class ViewPaints : public QObject
{
public:
    ViewPaints(WebCompanionController &controller)
        : m_controller(controller)
    {
        qApp->installEventFilter(this);
    }
    ~ViewPaints() override { qApp->removeEventFilter(this); }
    QStringList uncoveredTitles;
    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint || !watched->isWidgetType() || qobject_cast<QLabel *>(watched))
            return false;
        const QWidget *view = m_controller.webView();
        for (auto *widget = static_cast<QWidget *>(watched); widget; widget = widget->parentWidget()) {
            if (widget == view) {
                ++paints;
                if (!m_controller.isChecking() && !m_controller.isCovered())
                    uncoveredTitles << m_controller.webView()->page()->title();
                break;
            }
        }
        return false;
    }

private:
    WebCompanionController &m_controller;
};

} // namespace

TEST_F(BlurUntilConfirmedCheckingCoverX11Test, TheMaskGoingOnCoversThePageUntilItConfirms)
{
    ASSERT_TRUE(capture.load(writePage(QStringLiteral("busy.html"), kBusyPage)));
    ASSERT_TRUE(waitUntil([&] { return darkInField() > 0; }, 20000)) << "unmasked, the field's text is never drawn";
    bool started = false;
    controller->webView()->page()->runJavaScript(QStringLiteral("busy(1500); 'ok'"), QWebEngineScript::MainWorld,
        [&](const QVariant &) { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }, 20000));

    // Covered as the mask goes on, before any event is handled, and on the
    // screen while the page still cannot answer.
    controller->setPrivacyMask(true);
    EXPECT_TRUE(covered()) << "the page shows before it has confirmed its mask";
    const auto title = [&] { return controller->webView()->page()->title(); };
    bool screenCovered = false;
    ASSERT_TRUE(waitUntil(
        [&] {
            screenCovered = title() != QLatin1String("free") && darkInField() == 0;
            return screenCovered || title() == QLatin1String("free");
        },
        20000));
    EXPECT_TRUE(screenCovered) << "the field's text shows on the screen until the page confirmed its mask";
    // Covered for as long as the page cannot answer.
    ViewPaints paints(*controller);
    ASSERT_TRUE(waitUntil(
        [&] {
            EXPECT_TRUE(covered()) << "uncovered while the page is busy";
            return title() == QLatin1String("free");
        },
        20000));
    EXPECT_TRUE(paints.uncoveredTitles.isEmpty()) << paints.uncoveredTitles.join(u',').toStdString();
    // Free, it confirms and shows, masked.
    EXPECT_TRUE(waitUntil([&] { return !covered(); }, 20000)) << "covered for good";
    EXPECT_TRUE(run("getComputedStyle(document.getElementById('otp')).filter").contains("blur"));
}

TEST_F(BlurUntilConfirmedCheckingCoverX11Test, ANewDocumentIsCoveredFromItsCreationUntilItConfirms)
{
    const QString plain = writePage(QStringLiteral("plain.html"), kPlainPage);
    const QString slow = writePage(QStringLiteral("slow.html"), kSlowToConfirm);
    ASSERT_TRUE(capture.load(plain));
    controller->setPrivacyMask(true);
    auto shown = std::make_shared<bool>(false);
    controller->whenShown([shown] { *shown = true; });
    ASSERT_TRUE(waitUntil([&] { return *shown; }, 20000));
    // A plain page confirms at once: shown when the recording starts.
    EXPECT_FALSE(covered()) << "a page that confirmed its mask stays covered";

    // Every paint of the new document while it cannot confirm is covered.
    ViewPaints paints(*controller);
    controller->setUrlString(slow);
    controller->loadURL();
    ASSERT_TRUE(waitUntil([&] { return controller->webView()->page()->title() == QLatin1String("free"); }, 30000));
    EXPECT_GT(paints.paints, 0);
    EXPECT_FALSE(paints.uncoveredTitles.join(u',').contains(QLatin1String("two")))
        << "the new document shows before it confirmed its mask: " << paints.uncoveredTitles.join(u',').toStdString();
    // Then it confirms, and shows masked.
    EXPECT_TRUE(waitUntil([&] { return !covered(); }, 20000)) << "covered for good";
    EXPECT_TRUE(run("getComputedStyle(document.getElementById('otp')).filter").contains("blur"));

    // Back to a plain page: the cover is short.
    controller->setUrlString(plain);
    controller->loadURL();
    ASSERT_TRUE(waitUntil([&] { return controller->webView()->page()->title() == QLatin1String("plain"); }, 30000));
    EXPECT_TRUE(waitUntil([&] { return !covered(); }, 5000)) << "a plain page stays covered";
}

namespace {

// Top documents that cannot say they were made: served sandboxed, without
// modal dialogs (the page script's word to Tandrel is one), whatever else
// they may do. Each draws its field once, then is busy past the wait for
// its confirmation.
const char *const kSandboxes[] = {
    "sandbox allow-scripts",
    "sandbox allow-scripts allow-same-origin allow-forms",
};

const char kWordlessPage[] = R"(<html><head><title>wordless</title></head><body style="margin:0;background:#fff">
<input type=password value=SIL7734 style="position:absolute;left:10px;top:10px;width:300px;height:40px;font-size:30px">
<script>
  requestAnimationFrame(function () { setTimeout(function () {
    var t = Date.now(); while (Date.now() - t < 3000) {} document.title = 'free'; }, 0); });
</script></body></html>)";

} // namespace

// A top document that cannot say it was made is covered from its load's
// start: never painted before it confirms its mask, said to be unconfirmed
// while it does not, and shown once it does.
TEST_F(BlurUntilConfirmedCheckingCoverX11Test, ATopDocumentThatCannotSayItWasMadeIsCoveredFromItsLoad)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    const QString plain = writePage(QStringLiteral("plain.html"), kPlainPage);
    ASSERT_TRUE(capture.load(plain));
    controller->setPrivacyMask(true);
    auto shown = std::make_shared<bool>(false);
    controller->whenShown([shown] { *shown = true; });
    ASSERT_TRUE(waitUntil([&] { return *shown; }, 20000));
    ASSERT_FALSE(covered());

    int row = 0;
    for (const char *sandbox : kSandboxes) {
        SCOPED_TRACE(sandbox);
        const QString path = QStringLiteral("/wordless%1").arg(++row);
        server.add(path,
            { "text/html", kWordlessPage, 0, -1, false,
                QByteArray("Content-Security-Policy: ") + sandbox + "\r\n" });
        const auto title = [&] { return controller->webView()->page()->title(); };
        ViewPaints paints(*controller);
        controller->setUrlString(server.url(path).toString());
        controller->loadURL();
        // While it cannot answer: said to be unconfirmed, never painted in clear.
        bool saidUnconfirmed = false;
        ASSERT_TRUE(waitUntil(
            [&] {
                const auto *cover = controller->webView()->findChild<QLabel *>(QStringLiteral("webCompanionMaskCover"));
                if (title() != QLatin1String("free") && controller->isCovered() && cover
                    && cover->text().contains(QLatin1String("has not confirmed")))
                    saidUnconfirmed = true;
                return title() == QLatin1String("free");
            },
            30000));
        EXPECT_TRUE(saidUnconfirmed) << "a page that has not confirmed is not said to be so";
        EXPECT_FALSE(paints.uncoveredTitles.join(u',').contains(QLatin1String("wordless")))
            << "painted before it confirmed: " << paints.uncoveredTitles.join(u',').toStdString();
        // Free, it confirms, and shows masked.
        EXPECT_TRUE(waitUntil([&] { return !covered(); }, 20000)) << "covered for good";
        EXPECT_EQ(darkInField(), 0) << "the secret field shows";
        ASSERT_TRUE(capture.load(plain));
        EXPECT_TRUE(waitUntil([&] { return !covered(); }, 20000));
    }
}

// The cover goes in the same turn as the page's confirmation, not a while
// later: whether the mask going on (the checking cover) or a page that was
// busy past the wait (the cover that says it has not confirmed).
TEST_F(BlurUntilConfirmedCheckingCoverX11Test, TheCoverGoesAsThePageConfirms)
{
    auto *bridge = controller->findChild<WebCompanionBridge *>();
    ASSERT_TRUE(bridge);
    // Whether the view was covered just after each confirmation was taken.
    QList<bool> coveredAfterConfirmation;
    QObject::connect(bridge, &WebCompanionBridge::messagePosted, [&](const QJsonValue &body) {
        if (body.toObject().value(QStringLiteral("kind")).toString() == QLatin1String("maskShown"))
            coveredAfterConfirmation << covered();
    });

    const QString busy = writePage(QStringLiteral("busy.html"), kBusyPage);
    ASSERT_TRUE(capture.load(busy));
    controller->setPrivacyMask(true);
    ASSERT_TRUE(covered());
    ASSERT_TRUE(waitUntil([&] { return !covered(); }, 20000)) << "covered for good";
    ASSERT_FALSE(coveredAfterConfirmation.isEmpty()) << "uncovered without a confirmation";
    EXPECT_FALSE(coveredAfterConfirmation.last()) << "the checking cover stays after the page confirmed";

    // Busy past the wait: said to be unconfirmed, then shown as it confirms.
    coveredAfterConfirmation.clear();
    bool started = false;
    controller->webView()->page()->runJavaScript(QStringLiteral("busy(3000); 'ok'"), QWebEngineScript::MainWorld,
        [&](const QVariant &) { started = true; });
    ASSERT_TRUE(waitUntil([&] { return started; }, 20000));
    controller->setPrivacyMask(false);
    controller->setPrivacyMask(true);
    ASSERT_TRUE(waitUntil([&] { return controller->isCovered() && !controller->isChecking(); }, 20000))
        << "a busy page is not said to be unconfirmed";
    ASSERT_TRUE(waitUntil([&] { return !covered(); }, 20000)) << "covered for good";
    ASSERT_FALSE(coveredAfterConfirmation.isEmpty()) << "uncovered without a confirmation";
    EXPECT_FALSE(coveredAfterConfirmation.last()) << "the unconfirmed cover stays after the page confirmed";
}
