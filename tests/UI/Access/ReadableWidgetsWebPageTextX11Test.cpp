#include "Support/Capture/WaitUntil.h"
#include "UI/Access/BoundedText.h"
#include "Web/WebCompanionController.h"

#include <QAccessible>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>
#include <gtest/gtest.h>

// The text events this application converts pass through one handler for
// the whole process, the web companion's page's too. The engine's
// accessibles are built without type information, so asking one for its
// type ended the application as soon as a page changed its text (a page
// loading, a field filled by script).
namespace {

using namespace tandrel::test;

int pageTextEvents = 0;
QAccessible::UpdateHandler handlerAfter = nullptr;

// Sits before the conversion, counts the text events of anything but a
// line edit (the page's), and hands each on.
void countPageTextEvents(QAccessibleEvent *event)
{
    const QAccessible::Event type = event->type();
    const bool text = type == QAccessible::TextUpdated || type == QAccessible::TextInserted
        || type == QAccessible::TextRemoved;
    if (text && !qobject_cast<QLineEdit *>(event->object()))
        ++pageTextEvents;
    handlerAfter(event);
}

TEST(ReadableWidgetsWebPageTextX11Test, APageChangingItsTextIsHandedOnToTheBridge)
{
    // The bridge turns on once it has read that the bus wants events.
    ASSERT_TRUE(waitUntil([] { return QAccessible::isActive(); }, 20000)) << "no AT-SPI bridge came up";

    // As the application's loader does before the engine starts: the page
    // has its own accessibles, and their events.
    qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
    QTemporaryDir pages;
    const QString page = pages.filePath(QStringLiteral("filled.html"));
    {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<!doctype html><title>filled</title><input id=f value=a aria-label=Filled><p id=p>a</p>"
                   "<script>setInterval(() => { f.value += 'x'; p.textContent += 'y'; }, 40);</script>");
    }
    WebCompanionController controller;
    QWebEngineView *view = controller.webView();
    ASSERT_NE(view, nullptr);
    view->resize(640, 400);
    view->show();
    // As in the application: the conversion is in place for its fields.
    BoundedTextInterface::convertEvents();
    pageTextEvents = 0;
    handlerAfter = QAccessible::installUpdateHandler(&countPageTextEvents);
    struct Restore
    {
        ~Restore() { QAccessible::installUpdateHandler(handlerAfter); }
    } restore;

    controller.setUrlString(QUrl::fromLocalFile(page).toString());
    controller.loadURL();
    EXPECT_TRUE(waitUntil([] { return pageTextEvents >= 5; }, 30000))
        << "the page's text events did not come: " << pageTextEvents;
}

} // namespace
