#include "Support/Capture/WebCompanionFixture.h"
#include "Web/WebCompanionController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

// While the companion is masked, the page's top document accounts for every
// frame in it: each is blurred whole unless its own document has confirmed
// its mask, whatever kind of frame it is, and however it got its document;
// one this page script never runs in stays blurred. Unmasked, none is.
namespace {

using tandrel::test::waitUntil;

const char kPage[] = R"(<html><head><style>iframe,embed,object{width:200px;height:60px}</style></head><body>
<iframe id=srcdoc srcdoc="<input type=password value=Gb-1>"></iframe>
<iframe id=data src="data:text/html,%3Cinput%20type%3Dpassword%20value%3DGb-2%3E"></iframe>
<iframe id=script src="javascript:'%3Cinput%20type=password%20value=Gb-3%3E'"></iframe>
<object id=object data="data:text/html,%3Cinput%20type%3Dpassword%20value%3DGb-4%3E"></object>
<embed id=embed type=text/html src="data:text/html,%3Cinput%20type%3Dpassword%20value%3DGb-5%3E">
<iframe id=written></iframe>
<iframe id=nested srcdoc="<iframe srcdoc='<input type=password value=Gb-6>'></iframe>"></iframe>
<script>
  // A frame whose document the page writes itself, and one it adds late.
  var written = document.getElementById('written').contentDocument;
  written.write('<input type=password value=Gb-7>');
  written.close();
  setTimeout(function () {
    var late = document.createElement('iframe');
    late.id = 'late';
    late.srcdoc = '<input type=password value=Gb-8>';
    document.body.appendChild(late);
  }, 300);
</script></body></html>)";

class BlurUntilConfirmedGuiTest : public tandrel::test::WebCompanionFixture
{
protected:
    QJsonArray frameMasks()
    {
        return QJsonDocument::fromJson(run(QStringLiteral("window.__tandrel_control.frameMasks()")).toUtf8())
            .array();
    }
};

} // namespace

TEST_F(BlurUntilConfirmedGuiTest, EveryFrameIsBlurredWholeUntilItsDocumentConfirms)
{
    QString path;
    ASSERT_NO_FATAL_FAILURE(writePage(QStringLiteral("frames.html"), kPage, path));
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
    // The frames settle: the late one is there and every frame that will confirm has.
    QJsonArray frames;
    QByteArray last;
    int sameFor = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            frames = frameMasks();
            const QByteArray now = QJsonDocument(frames).toJson(QJsonDocument::Compact);
            sameFor = now == last ? sameFor + 1 : 0;
            last = now;
            return frames.size() == 8 && sameFor >= 10;
        },
        30000))
        << last.toStdString();

    int confirmed = 0;
    for (const QJsonValue value : frames) {
        const QJsonObject frame = value.toObject();
        EXPECT_GT(frame.value(QStringLiteral("width")).toDouble(), 0) << last.toStdString();
        EXPECT_NE(frame.value(QStringLiteral("confirmed")).toBool(),
            frame.value(QStringLiteral("blurredWhole")).toBool())
            << "a frame is blurred whole exactly while unconfirmed: " << last.toStdString();
        confirmed += frame.value(QStringLiteral("confirmed")).toBool() ? 1 : 0;
    }
    // Frames whose documents run the page script confirm; the rest stay blurred.
    EXPECT_GE(confirmed, 3) << last.toStdString();

    controller->setPrivacyMask(false);
    ASSERT_TRUE(waitUntil(
        [&] {
            frames = frameMasks();
            for (const QJsonValue value : frames) {
                if (value.toObject().value(QStringLiteral("blurredWhole")).toBool())
                    return false;
            }
            return frames.size() == 8;
        },
        20000))
        << QJsonDocument(frames).toJson().toStdString();
}
