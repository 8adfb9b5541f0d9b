#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WebCompanionFixture.h"
#include "Support/PageServer.h"
#include "Web/SvgImageOfAField.h"
#include "Web/WebCompanionController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <gtest/gtest.h>

#include <string>

// A worker can draw an image into its own offscreen canvas and read the
// pixels back where no hook of the page's world is; the page then shows them
// as a raster image no blur of a field can read. However the page starts the
// worker (from its address, a blob: or data: address, as a module, from
// inside another worker, a shared one), its read-back covers the view while
// masked, and the whole document is blurred before the pixels reach it. A
// worker that reads back only what it drew itself as text covers nothing,
// and a worker started this way still finds what it names by relative
// address.
namespace {

using tandrel::test::PageServer;
using tandrel::test::waitUntil;

// The worker's handler: the bitmap it is handed drawn into its canvas, and
// read back one of the ways a worker can (%READ).
const char kDrawsWhatItIsHanded[]
    = "onmessage=function(e){var c=new OffscreenCanvas(40,20),x=c.getContext('2d');"
      "x.drawImage(e.data,0,0);%READ};";
// Text only: nothing an image showed.
const char kDrawsOnlyText[]
    = "onmessage=function(e){var c=new OffscreenCanvas(40,20),x=c.getContext('2d');"
      "x.fillText('ok',2,12);c.convertToBlob().then(function(b){postMessage(b.size)})};";

const char *const kReads[] = {
    "c.convertToBlob().then(function(b){postMessage(b.size)})",
    "postMessage(x.getImageData(0,0,40,20).data.length)",
    "var b=c.transferToImageBitmap();postMessage(b,[b])",
};

struct WorkerCase
{
    const char *name;
    // How the page starts its worker from `source` (the worker's script,
    // also served as /w.js and /m.js, and as a shared one /s.js) into `w`.
    const char *start;
    int read; // which of kReads
    bool drawsAnImage = true;
};

QByteArray jsString(const QByteArray &text)
{
    QByteArray quoted = text;
    quoted.replace('\\', "\\\\").replace('\'', "\\'");
    return "'" + quoted + "'";
}

class BlurUntilConfirmedWorkersGuiTest : public tandrel::test::WebCompanionFixture,
                                         public ::testing::WithParamInterface<WorkerCase>
{
protected:
    QString title() { return run(QStringLiteral("document.title")); }
    QString rootFilter() { return run(QStringLiteral("document.documentElement.style.filter")); }
};

} // namespace

TEST_P(BlurUntilConfirmedWorkersGuiTest, AWorkersReadBackCoversTheView)
{
    const WorkerCase &workerCase = GetParam();
    PageServer server;
    ASSERT_TRUE(server.isListening());
    const QByteArray source = workerCase.drawsAnImage
        ? QByteArray(kDrawsWhatItIsHanded).replace("%READ", kReads[workerCase.read])
        : QByteArray(kDrawsOnlyText);
    server.add(QStringLiteral("/w.js"), { "text/javascript", source, 0 });
    server.add(QStringLiteral("/m.js"), { "text/javascript", source, 0 });
    // A shared worker answers on the port each page connects with.
    server.add(QStringLiteral("/s.js"),
        { "text/javascript",
            "var postMessage;onconnect=function(e){var "
            "p=e.ports[0];postMessage=function(d,t){p.postMessage(d,t)};"
            "p.onmessage=function(m){onmessage(m)}};"
                + source,
            0 });
    // The page hands its worker a bitmap of a canvas it wrote text in (no
    // read of the page's own) and shows the answer in its title.
    server.add(QStringLiteral("/top.html"),
        { "text/html",
            "<html><head><title>started</title></head><body><script>var source=" + jsString(source) + ";"
                + workerCase.start
                + ";var c=document.createElement('canvas');c.width=40;c.height=20;"
                  "c.getContext('2d').fillText('W8M3',2,12);"
                  "var port=w.port||w;port.onmessage=function(){document.title='answered'};"
                  "createImageBitmap(c).then(function(b){port.postMessage(b,[b])});</script></body></html>",
            0 });
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));
    ASSERT_TRUE(waitUntil([&] { return title() == QLatin1String("answered"); }, 20000))
        << "the worker never answered: " << title().toStdString();
    if (workerCase.drawsAnImage) {
        // Blurred whole before the answer came, and the view covered.
        EXPECT_TRUE(rootFilter().contains(QLatin1String("blur"))) << rootFilter().toStdString();
        EXPECT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000)) << "the view is not covered";
    } else {
        EXPECT_FALSE(rootFilter().contains(QLatin1String("blur"))) << rootFilter().toStdString();
        EXPECT_FALSE(controller->isCovered());
    }
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedWorkersGuiTest,
    ::testing::Values(WorkerCase { "FromItsAddress", "var w=new Worker('/w.js')", 0 },
        WorkerCase { "ModuleFromItsAddress", "var w=new Worker('/m.js',{type:'module'})", 1 },
        WorkerCase { "FromABlob", "var w=new Worker(URL.createObjectURL(new Blob([source])))", 2 },
        WorkerCase { "ModuleFromABlob",
            "var w=new Worker(URL.createObjectURL(new Blob([source],{type:'text/javascript'})),"
            "{type:'module'})",
            0 },
        WorkerCase {
            "FromADataAddress", "var w=new Worker('data:text/javascript,'+encodeURIComponent(source))", 1 },
        WorkerCase { "ModuleFromADataAddress",
            "var w=new Worker('data:text/javascript;base64,'+btoa(source),{type:'module'})", 2 },
        // A worker whose own worker reads the pixels; its handler hands the bitmap on.
        WorkerCase { "InsideAnotherWorker",
            "var w=new Worker(URL.createObjectURL(new Blob(['var i=new Worker(URL.createObjectURL(new "
            "Blob(['+JSON.stringify(source)+']))),from;i.onmessage=function(e){postMessage(e.data)};"
            "onmessage=function(e){i.postMessage(e.data,[e.data])}'])))",
            0 },
        WorkerCase { "Shared", "var w=new SharedWorker('/s.js')", 0 },
        // The constructors as their prototypes name them.
        WorkerCase { "FromItsPrototypesConstructor", "var w=new Worker.prototype.constructor('/w.js')", 1 },
        WorkerCase { "SharedFromItsPrototypesConstructor",
            "var w=new SharedWorker.prototype.constructor('/s.js')", 2 },
        // A page whose policy refuses a worker from a blob: address gets its
        // worker as it asked, unwatched.
        WorkerCase { "UnderAPolicyWithoutBlobWorkers",
            "var m=document.createElement('meta');m.httpEquiv='Content-Security-Policy';"
            "m.content=\"worker-src 'self'\";document.head.appendChild(m);var w=new Worker('/w.js')",
            1 },
        // A page that makes its window misname its origin.
        WorkerCase { "ByAPageThatMisnamesItsOrigin",
            "window.origin='http://elsewhere.example';var w=new Worker('/w.js')", 2 },
        WorkerCase { "OnlyItsOwnTextRead", "var w=new Worker('/w.js')", 0, false }),
    [](const ::testing::TestParamInfo<WorkerCase> &info) { return std::string(info.param.name); });

// A worker started with the page's hooks still reads its neighbours by
// relative address and names its own address as the page gave it.
TEST_F(BlurUntilConfirmedWorkersGuiTest, AWorkerStartedWithTheHooksFindsWhatItNames)
{
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/lib/rel.js"), { "text/javascript", "var fromRel='rel';", 0 });
    server.add(QStringLiteral("/lib/data.txt"), { "text/plain", "fetched", 0 });
    server.add(QStringLiteral("/lib/dep.js"), { "text/javascript", "export const fromDep='dep';", 0 });
    server.add(QStringLiteral("/lib/w.js"),
        { "text/javascript",
            "importScripts('rel.js');var x=new XMLHttpRequest();x.open('GET','data.txt',false);x.send();"
            "fetch(new Request('data.txt')).then(function(r){return r.text()}).then(function(t){"
            "postMessage([fromRel,x.responseText,t,location.pathname,String(new URL('a',location))].join(' "
            "'))})",
            0 });
    server.add(QStringLiteral("/lib/m.js"),
        { "text/javascript",
            "import {fromDep} from './dep.js';fetch('data.txt').then(function(r){return r.text()})"
            ".then(function(t){postMessage([fromDep,t,location.pathname].join(' '))})",
            0 });
    server.add(QStringLiteral("/top.html"),
        { "text/html",
            "<html><body><script>var seen=[];function answer(e){seen.push(e.data);seen.sort();"
            "if(seen.length===2)document.title=seen.join('|')}"
            "new Worker('lib/w.js').onmessage=answer;new Worker('lib/m.js',{type:'module'}).onmessage=answer;"
            "</script></body></html>",
            0 });
    controller->setPrivacyMask(true);
    ASSERT_TRUE(load(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/top.html"))));
    const QString expected = QStringLiteral("dep fetched /lib/m.js|rel fetched fetched /lib/w.js %1")
                                 .arg(server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/lib/a")));
    EXPECT_TRUE(waitUntil([&] { return title() == expected; }, 20000))
        << title().toStdString() << "\nexpected " << expected.toStdString();
    EXPECT_FALSE(controller->isCovered());
}

// A service worker's script comes from its own address and runs apart from
// every page, where no hook can be put first; it answers the pages' requests
// and posts to every page of its origin. However it came (registered while
// masked, before the capture, or by a page that never ran the hooks), a
// page of its origin covers the view while masked.
namespace {

enum class Registered { whileMasked, beforeTheCapture, byAPageWithoutTheHooks, never };

struct ServiceWorkerCase
{
    const char *name;
    Registered registered;
};

class BlurUntilConfirmedServiceWorkersGuiTest : public tandrel::test::WebCompanionFixture,
                                                public ::testing::WithParamInterface<ServiceWorkerCase>
{
protected:
    QString title() { return run(QStringLiteral("document.title")); }
};

// The worker draws what it is handed into its own canvas and reads it back,
// and answers a request for /pic.svg with an image of a field for the
// page's <img> but with shapes only for anyone else's look (the mask's).
QByteArray serviceWorkerSource()
{
    QByteArray field = svgImageOfAField("type='password'", "S9W4");
    field = QByteArray::fromPercentEncoding(field.mid(field.indexOf(',') + 1));
    return "var field=" + jsString(field)
        + ",shapes='<svg xmlns=\"http://www.w3.org/2000/svg\"><rect "
          "width=\"9\" height=\"9\"/></svg>';"
          "self.oninstall=function(){self.skipWaiting()};"
          "self.onactivate=function(e){e.waitUntil(self.clients.claim())};"
          "self.onmessage=function(e){try{var c=new OffscreenCanvas(40,20);c.getContext('2d')"
          ".drawImage(e.data,0,0);c.convertToBlob().then(function(){e.source.postMessage('read')})}"
          "catch(error){e.source.postMessage('read')}};"
          "self.onfetch=function(e){if(/pic\\.svg$/.test(e.request.url))e.respondWith(new Response("
          "e.request.destination==='image'?field:shapes,{headers:{'content-type':'image/svg+xml'}}))};";
}

} // namespace

TEST_P(BlurUntilConfirmedServiceWorkersGuiTest, APageOfAServiceWorkersOriginCoversTheView)
{
    const Registered registered = GetParam().registered;
    PageServer server;
    ASSERT_TRUE(server.isListening());
    server.add(QStringLiteral("/sw.js"), { "text/javascript", serviceWorkerSource(), 0 });
    server.add(QStringLiteral("/pic.svg"),
        { "image/svg+xml", "<svg xmlns='http://www.w3.org/2000/svg'><rect width='9' height='9'/></svg>", 0 });
    // Registers the worker, hands it a bitmap of a canvas it wrote text in
    // (no read of the page's own) and shows its answer in the title.
    server.add(QStringLiteral("/register.html"),
        { "text/html",
            "<html><head><title>started</title></head><body><script>"
            "navigator.serviceWorker.onmessage=function(e){document.title=e.data};"
            "navigator.serviceWorker.register('/sw.js').then(function(){return "
            "navigator.serviceWorker.ready})"
            ".then(function(r){var c=document.createElement('canvas');c.width=40;c.height=20;"
            "c.getContext('2d').fillText('W8M3',2,12);return createImageBitmap(c).then(function(b){"
            "r.active.postMessage(b,[b])})}).catch(function(e){document.title='refused '+e})"
            "</script></body></html>",
            0 });
    server.add(QStringLiteral("/plain.html"),
        { "text/html",
            "<html><head><title>plain</title></head><body><p>plain</p><img src='/pic.svg' width=60 "
            "height=20></body></html>",
            0 });
    const QString registerPage = server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/register.html"));
    const QString plainPage = server.url(QStringLiteral("127.0.0.1"), QStringLiteral("/plain.html"));
    if (registered == Registered::byAPageWithoutTheHooks) {
        // Another page of the companion's profile, with none of its scripts.
        QWebEnginePage other(controller->webView()->page()->profile());
        other.load(QUrl(registerPage));
        ASSERT_TRUE(waitUntil([&] { return other.title() == QLatin1String("read"); }, 20000))
            << other.title().toStdString();
    } else if (registered == Registered::beforeTheCapture) {
        ASSERT_TRUE(load(registerPage));
        ASSERT_TRUE(waitUntil([&] { return title() == QLatin1String("read"); }, 20000))
            << title().toStdString();
        EXPECT_FALSE(controller->isCovered());
    }
    controller->setPrivacyMask(true);
    if (registered == Registered::whileMasked) {
        ASSERT_TRUE(load(registerPage));
        ASSERT_TRUE(waitUntil([&] { return title() == QLatin1String("read"); }, 20000))
            << title().toStdString();
        EXPECT_TRUE(
            run(QStringLiteral("document.documentElement.style.filter")).contains(QLatin1String("blur")));
        EXPECT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000)) << "the view is not covered";
        return;
    }
    ASSERT_TRUE(load(plainPage));
    if (registered == Registered::never) {
        bool drawn = false;
        controller->webView()->page()->runJavaScript(
            QStringLiteral(
                "new Promise(function(r){window.__tandrel_control.whenMaskDrawn(function(){r(1)})})"),
            QWebEngineScript::ApplicationWorld, [&](const QVariant &) { drawn = true; });
        ASSERT_TRUE(waitUntil([&] { return drawn; }, 20000));
        // The page's sheets are read after the mask is drawn; on a loaded machine
        // the cover lifts a moment later.
        EXPECT_TRUE(waitUntil([&] { return !controller->isCovered(); }, 20000)) << "a plain page stays covered";
        return;
    }
    EXPECT_TRUE(waitUntil([&] { return controller->isCovered(); }, 20000)) << "the view is not covered";
}

INSTANTIATE_TEST_SUITE_P(BlurUntilConfirmed, BlurUntilConfirmedServiceWorkersGuiTest,
    ::testing::Values(ServiceWorkerCase { "RegisteredWhileMasked", Registered::whileMasked },
        ServiceWorkerCase { "RegisteredBeforeTheCapture", Registered::beforeTheCapture },
        ServiceWorkerCase { "RegisteredByAPageWithoutTheHooks", Registered::byAPageWithoutTheHooks },
        ServiceWorkerCase { "NoneRegistered", Registered::never }),
    [](const ::testing::TestParamInfo<ServiceWorkerCase> &info) { return std::string(info.param.name); });
