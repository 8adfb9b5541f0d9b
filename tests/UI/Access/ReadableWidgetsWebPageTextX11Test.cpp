#include "Support/ActiveShellTest.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/Capture/WindowWaits.h"
#include "UI/Access/BoundedText.h"
#include "Web/WebCompanionController.h"

#include <QAccessible>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <map>

// The text events this application converts pass through one handler for
// the whole process, the web companion's page's too. The engine's
// accessibles are built without type information, so asking one for its
// type ended the application as soon as a page changed its text (a page
// loading, a field filled by script).
namespace {

using namespace tandrel::test;

std::map<QAccessible::Event, int> pageEvents;
QAccessible::UpdateHandler handlerAfter = nullptr;

// Sits before every handler the application put in place, counts the events
// of anything but a line edit (the page's), and hands each on.
void countPageEvents(QAccessibleEvent *event)
{
    if (!qobject_cast<QLineEdit *>(event->object()))
        ++pageEvents[event->type()];
    handlerAfter(event);
}

int textEvents()
{
    return pageEvents[QAccessible::TextUpdated] + pageEvents[QAccessible::TextInserted]
        + pageEvents[QAccessible::TextRemoved];
}

class ReadableWidgetsWebPageTextX11Test : public ActiveShellTest
{
};

// The page changes its fields' text, caret, selection, checked state and
// value, and moves the focus between them, while the application runs: every
// kind of event the engine tells passes every handler in place.
TEST_F(ReadableWidgetsWebPageTextX11Test, APageChangingItsTextIsHandedOnToTheBridge)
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
        file.write("<!doctype html><title>filled</title><input id=f value=a aria-label=Filled>"
                   "<textarea id=t aria-label=Notes>q</textarea><input type=checkbox id=c aria-label=Tick>"
                   "<input type=range id=r aria-label=Level><p id=p>a</p><script>let n = 0;"
                   "setInterval(() => { ++n; f.value += 'x'; t.value += 'z'; p.textContent += 'y';"
                   " c.checked = !c.checked; r.value = n % 100; const field = n % 2 ? f : t; field.focus();"
                   " field.setSelectionRange(0, n % 3); }, 40);</script>");
    }
    WebCompanionController controller;
    QWebEngineView *view = controller.webView();
    ASSERT_NE(view, nullptr);
    view->resize(640, 400);
    view->show();
    view->window()->activateWindow();
    ASSERT_TRUE(waitUntilActive(view->window(), 10000));
    view->setFocus();
    // As in the application: the conversion is in place for its fields.
    BoundedTextInterface::convertEvents();
    pageEvents.clear();
    handlerAfter = QAccessible::installUpdateHandler(&countPageEvents);
    struct Restore
    {
        ~Restore() { QAccessible::installUpdateHandler(handlerAfter); }
    } restore;

    controller.setUrlString(QUrl::fromLocalFile(page).toString());
    controller.loadURL();
    EXPECT_TRUE(waitUntil([] { return textEvents() >= 5 && pageEvents[QAccessible::TextCaretMoved] >= 5; }, 30000))
        << "the page's events did not come: " << textEvents() << " of text, "
        << pageEvents[QAccessible::TextCaretMoved] << " of the caret";
}

} // namespace
