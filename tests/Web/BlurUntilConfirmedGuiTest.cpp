#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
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

using tandrel::test::PageServer;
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
    // The frame with `id` as the top document accounts for it.
    QJsonObject frameMask(const QString &id)
    {
        for (const QJsonValue value : frameMasks()) {
            if (value.toObject().value(QStringLiteral("id")).toString() == id)
                return value.toObject();
        }
        return {};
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

// Frames of another origin, whose own page scripts and the top page's forge
// every message of the confirmation they can see: each frame is sharp once
// its own document has confirmed its mask, and a frame pointed at a new
// document is blurred until that document confirms, though the document it
// is leaving still shows, answers for it and has its answers replayed.
namespace {

// A frame's document of another origin: a secret field, and a page script
// that asks for challenges, answers them without the key, and sends on every
// message it is handed as its own.
const char kForgingFrame[] = R"(<html><body><input type=password value=Xo-1><script>
  setInterval(function () { parent.postMessage({ tandrelMaskHello: 'forged' }, '*'); }, 20);
  window.addEventListener('message', function (event) {
    var data = event.data || {};
    if (typeof data.tandrelMaskChallenge === 'string')
      parent.postMessage({ tandrelMaskApplied: data.tandrelMaskChallenge, id: 'forged', proof: 'forged' }, '*');
    if (data.tandrelReplay)
      parent.postMessage(data.tandrelReplay, '*');
  });
</script></body></html>)";

QByteArray forgingTop(const PageServer &server)
{
    return QByteArray("<html><body><iframe id=other src='")
        + server.url(QStringLiteral("localhost"), QStringLiteral("/f.html")).toUtf8()
        + "'></iframe><iframe id=sibling src='"
        + server.url(QStringLiteral("localhost"), QStringLiteral("/g.html")).toUtf8()
        + "'></iframe><script>"
          // Every message the top page sees is replayed, once, to itself and
          // handed to both frames to send on.
          "var seen = {};"
          "window.addEventListener('message', function (event) {"
          "  var key = JSON.stringify(event.data);"
          "  if (!event.data || event.source === window || seen[key]) return;"
          "  seen[key] = true;"
          "  window.postMessage(event.data, '*');"
          "  ['other', 'sibling'].forEach(function (id) {"
          "    document.getElementById(id).contentWindow.postMessage({ tandrelReplay: event.data }, '*');"
          "  });"
          "});</script></body></html>";
}

bool shownSharp(const QJsonObject &frame)
{
    return frame.value(QStringLiteral("confirmed")).toBool()
        && !frame.value(QStringLiteral("blurredWhole")).toBool();
}

} // namespace

TEST_F(BlurUntilConfirmedGuiTest, AFrameOfAnotherOriginIsSharpOnlyOnceItsOwnDocumentConfirms)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/top.html"), { "text/html", forgingTop(server), 0 });
    server.add(QStringLiteral("/f.html"), { "text/html", kForgingFrame, 0 });
    server.add(QStringLiteral("/g.html"), { "text/html", kForgingFrame, 0 });
    // The next document of the frame is slow to come.
    server.add(QStringLiteral("/f2.html"), { "text/html", kForgingFrame, 4000 });

    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));
    QJsonArray frames;
    ASSERT_TRUE(waitUntil(
        [&] {
            frames = frameMasks();
            return frames.size() == 2 && shownSharp(frames[0].toObject()) && shownSharp(frames[1].toObject());
        },
        30000))
        << "frames of another origin never confirm: " << QJsonDocument(frames).toJson().toStdString();

    run(QStringLiteral("document.getElementById('other').src = '%1'")
            .arg(server.url(QStringLiteral("localhost"), QStringLiteral("/f2.html"))));
    ASSERT_TRUE(waitUntil([&] { return server.requested(QStringLiteral("/f2.html")) == 1; }, 20000));
    // Until the new document comes, the old one shows, blurred whole, however
    // the pages forge.
    int samples = 0;
    while (server.served(QStringLiteral("/f2.html")) == 0) {
        const QJsonObject other = frameMask(QStringLiteral("other"));
        if (server.served(QStringLiteral("/f2.html")) != 0)
            break;
        ASSERT_FALSE(other.isEmpty());
        EXPECT_FALSE(other.value(QStringLiteral("confirmed")).toBool())
            << QJsonDocument(other).toJson().toStdString();
        EXPECT_TRUE(other.value(QStringLiteral("blurredWhole")).toBool())
            << QJsonDocument(other).toJson().toStdString();
        if (other.value(QStringLiteral("blurredWhole")).toBool() == false)
            break;
        ++samples;
    }
    EXPECT_GE(samples, 3) << "the frame was seen too seldom before its new document came";
    ASSERT_TRUE(waitUntil([&] { return shownSharp(frameMask(QStringLiteral("other"))); }, 30000))
        << "the frame's new document never confirmed";
    EXPECT_TRUE(shownSharp(frameMask(QStringLiteral("sibling"))));
}

// A page that styles its frames and fields to show (an inline filter with
// !important, a rule of higher weight, an important rule in a layer) or
// hides them in an open shadow root, also one made late: every secret field
// is blurred and every frame blurred whole while unconfirmed.
namespace {

const char kOverridingPage[] = R"(<html><head><style>
  @layer early { iframe, input { filter: none !important; } }
  html body div iframe#sheet, html body input#field { filter: none !important; }
  iframe, input { width: 200px; height: 60px; }
</style></head><body>
<div><iframe id=inline style="filter: none !important" srcdoc="<input type=password value=Ov-1>"></iframe></div>
<div><iframe id=sheet srcdoc="<input type=password value=Ov-2>"></iframe></div>
<input id=field type=password value=Ov-3 style="filter: none !important">
<div id=host></div>
<script>
  var inline = document.getElementById('inline');
  // The page puts its own filter back before it draws.
  (function keep() {
    inline.style.setProperty('filter', 'none', 'important');
    document.getElementById('field').style.setProperty('filter', 'none', 'important');
    requestAnimationFrame(keep);
  })();
  setTimeout(function () {
    var shadow = document.getElementById('host').attachShadow({ mode: 'open' });
    shadow.innerHTML = '<input id=shadowField type=password value=Ov-4>'
      + '<iframe id=shadowFrame srcdoc="<input type=password value=Ov-5>"></iframe>';
  }, 300);
</script></body></html>)";

} // namespace

TEST_F(BlurUntilConfirmedGuiTest, NoPageStyleOrShadowRootLiftsTheMask)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/overriding.html"), { "text/html", kOverridingPage, 0 });
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/overriding.html"))));
    const QString fieldFilters
        = QStringLiteral("JSON.stringify([document.getElementById('field'), "
                         "document.getElementById('host').shadowRoot && "
                         "document.getElementById('host').shadowRoot.getElementById('shadowField')]"
                         ".map(function (f) { return f ? getComputedStyle(f).filter : 'absent'; }))");
    QJsonArray frames;
    QString filters;
    ASSERT_TRUE(waitUntil(
        [&] {
            frames = frameMasks();
            filters = run(fieldFilters);
            return frames.size() == 3 && !filters.contains(QStringLiteral("absent"));
        },
        30000))
        << QJsonDocument(frames).toJson().toStdString() << filters.toStdString();
    // Fields blurred, in the document and in the shadow root.
    for (const QJsonValue filter : QJsonDocument::fromJson(filters.toUtf8()).array())
        EXPECT_TRUE(filter.toString().contains(QStringLiteral("blur"))) << filters.toStdString();
    // Every frame, the one in the shadow root too, blurred whole exactly while unconfirmed.
    for (int sample = 0; sample < 20; ++sample) {
        frames = frameMasks();
        ASSERT_EQ(frames.size(), 3);
        for (const QJsonValue value : frames) {
            const QJsonObject frame = value.toObject();
            EXPECT_NE(frame.value(QStringLiteral("confirmed")).toBool(),
                frame.value(QStringLiteral("blurredWhole")).toBool())
                << QJsonDocument(frames).toJson().toStdString();
        }
    }
    // Both frames the page styles to show, pointed at a document slow to
    // come: unconfirmed, and blurred whole all the while.
    const auto served = [&] {
        return server.served(QStringLiteral("/inline.html")) + server.served(QStringLiteral("/sheet.html"));
    };
    for (const QString &id : { QStringLiteral("inline"), QStringLiteral("sheet") }) {
        const QString path = QStringLiteral("/%1.html").arg(id);
        server.add(path, { "text/html", "<input type=password value=Ov-6>", 4000 });
        run(QStringLiteral("var f = document.getElementById('%1'); f.removeAttribute('srcdoc'); f.src = '%2'")
                .arg(id, server.url(QStringLiteral("127.0.0.1"), path)));
        ASSERT_TRUE(waitUntil([&] { return server.requested(path) == 1; }, 20000)) << id.toStdString();
    }
    int samples = 0;
    while (served() == 0) {
        frames = frameMasks();
        if (served() != 0)
            break;
        for (const QString &id : { QStringLiteral("inline"), QStringLiteral("sheet") }) {
            const QJsonObject frame = frameMask(id);
            ASSERT_TRUE(frame.value(QStringLiteral("blurredWhole")).toBool()
                && !frame.value(QStringLiteral("confirmed")).toBool())
                << QJsonDocument(frame).toJson().toStdString();
        }
        ++samples;
    }
    EXPECT_GE(samples, 3) << "the frames were seen too seldom before their documents came";
}
