#include "Browser/SecretInputRedactor.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Web/WebCompanionController.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

// The blur of a page during a capture covers exactly the fields whose values
// the redaction of pinned HTML blanks: one rule names both.
namespace {

using tandrel::test::spinEventLoop;
using tandrel::test::waitUntil;

// Every field holds a value; the page is drawn large enough to pin the first.
const char kPage[] = R"(<html><head><title>Fields</title>
<style>body{margin:0} input{display:block;font:28px monospace;color:#000;width:300px;height:40px;margin:4px}</style>
</head><body>
<input id="s6" type=text autocomplete=current-password value=S6S6S6S6>
<input type=password value=f1>
<input TYPE=PASSWORD value=f2>
<input type=" password " value=f3>
<input type="&#x70;assword" value=f4>
<input autocomplete="section-a NEW-PASSWORD" value=f5>
<input autocomplete=one-time-code value=f6>
<input autocomplete="billing cc-number" value=f7>
<input autocomplete=cc-csc value=f8>
<input autocomplete=cc-name value=f9>
<input autocomplete=cc-exp value=f10>
<input autocomplete=username value=f11>
<input type=text value=f12>
<input type="pass&NewLine;word" value=f13>
<input autocomplete="current-password-x" value=f14>
<input type=email value=f15>
<textarea autocomplete=one-time-code>f19</textarea>
<textarea autocomplete=username>f20</textarea>
<select autocomplete="cc-number"><option>f21</option></select>
<select autocomplete=country><option>f22</option></select>
<div contenteditable autocomplete=one-time-code>f23</div>
<p contenteditable=plaintext-only autocomplete="billing cc-number">f24</p>
<div contenteditable autocomplete=username>f25</div>
<div contenteditable=TRUE><span autocomplete=new-password>f26</span></div>
<iframe srcdoc="<input type=password value=f16><input type=text value=f17><input autocomplete=cc-csc value=f18>"></iframe>
</body></html>)";

class OneSecretFieldRuleGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    OneSecretFieldRuleGuiTest()
        : WebCompanionFixture(QSize(800, 1000))
    {
    }
    // Every field of the page and of its frame: its HTML and whether it is blurred.
    QJsonArray fields()
    {
        return QJsonDocument::fromJson(run(QStringLiteral(R"(JSON.stringify((function () {
                var all = Array.prototype.slice.call(document.querySelectorAll('input, textarea, select, [autocomplete]'));
                var frame = document.querySelector('iframe');
                if (frame && frame.contentDocument)
                    all = all.concat(Array.prototype.slice.call(frame.contentDocument.querySelectorAll('input, textarea, select, [autocomplete]')));
                return all.map(function (input) {
                    var view = input.ownerDocument.defaultView;
                    return { html: input.outerHTML,
                             blurred: view.getComputedStyle(input).filter.indexOf('blur') >= 0 };
                });
            })()))"))
                                           .toUtf8())
            .array();
    }
    // Pixels of near-black text in the image.
    static int darkPixels(const QImage &image)
    {
        int count = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor color = image.pixelColor(x, y);
                if (color.red() < 60 && color.green() < 60 && color.blue() < 60)
                    ++count;
            }
        }
        return count;
    }
};

} // namespace

TEST_F(OneSecretFieldRuleGuiTest, TheBlurCoversExactlyTheFieldsTheRedactionBlanks)
{
    const QString path = pages.filePath(QStringLiteral("fields.html"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(kPage);
    file.close();
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    ASSERT_TRUE(waitUntil([&] { return fields().size() == 27; }, 20000));

    // Unmasked, the field's text is drawn sharp.
    const QRect s6(4, 4, 300, 40);
    ASSERT_TRUE(waitUntil([&] { return darkPixels(controller->webView()->grab(s6).toImage()) > 20; }, 20000));
    for (const QJsonValue &field : fields())
        EXPECT_FALSE(field.toObject().value("blurred").toBool())
            << field.toObject().value("html").toString().toStdString();

    coordinator->startCaptureGeneric(SessionKind::webFeedback, std::nullopt);
    const Session session = waitForRecording();
    controller->setPrivacyMask(true);
    ASSERT_TRUE(waitUntil([&] { return fields().first().toObject().value("blurred").toBool(); }, 20000));

    int secret = 0;
    for (const QJsonValue &value : fields()) {
        const QJsonObject field = value.toObject();
        const QString html = field.value("html").toString();
        const bool redacted = SecretInputRedactor::redact(html).contains(QStringLiteral("[REDACTED]"));
        EXPECT_EQ(field.value("blurred").toBool(), redacted) << html.toStdString();
        secret += redacted ? 1 : 0;
    }
    EXPECT_EQ(secret, 17) << "the page's secret fields";

    // The pin's picture of the field shows no sharp text, once the page has
    // drawn the blur.
    ASSERT_TRUE(waitUntil([&] { return darkPixels(controller->webView()->grab(s6).toImage()) == 0; }, 20000))
        << "the blur is not drawn";
    controller->setPinningMode(true);
    ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
    ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
    QWidget *input = controller->webView()->focusProxy();
    QTest::mouseMove(input, s6.center());
    QTest::mouseClick(input, Qt::LeftButton, {}, s6.center());
    const QDir pins(session.filePath(QStringLiteral("pins")));
    ASSERT_TRUE(waitUntil([&] { return !pins.entryList({ "pin-*.json" }, QDir::Files).isEmpty(); }, 20000))
        << "no pin of the field";
    const QStringList pictures = pins.entryList({ "pin-*.png" }, QDir::Files);
    ASSERT_EQ(pictures.size(), 1);
    const QImage pin(pins.filePath(pictures.first()));
    ASSERT_FALSE(pin.isNull());
    EXPECT_EQ(darkPixels(pin), 0) << "the pinned field's value is readable";
    stopAndWait();
}
