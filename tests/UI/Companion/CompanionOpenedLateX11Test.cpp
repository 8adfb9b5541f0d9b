#include "Support/Capture/WaitUntil.h"
#include "Web/WebCompanionController.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMutex>
#include <QOpenGLContext>
#include <QSignalSpy>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

// The companion opened in a running application, as Tandrel opens it: no GL
// attribute before the application, no shared context until the companion
// first opens. The engine then finds the context it shares with Qt's own
// windows, says nothing about late GL set-up, and draws the page.
namespace {

QMutex heardLock;
QStringList heard;
QtMessageHandler previous = nullptr;

void listen(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(&heardLock);
        heard << message;
    }
    if (previous)
        previous(type, context, message);
}

} // namespace

TEST(CompanionOpenedLateX11Test, TheEngineFindsTheSharedContextAndDrawsWithoutAWarning)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    // As Tandrel starts: nothing of GL is set up for the companion.
    ASSERT_FALSE(QCoreApplication::testAttribute(Qt::AA_ShareOpenGLContexts));
    ASSERT_EQ(QOpenGLContext::globalShareContext(), nullptr);

    previous = qInstallMessageHandler(listen);
    QTemporaryDir pages;
    const QString page = pages.filePath(QStringLiteral("green.html"));
    {
        QFile file(page);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("<html><body style='margin:0;background:rgb(0,192,0)'></body></html>");
    }
    double green = 0;
    {
        WebCompanionController controller;
        QWebEngineView *view = controller.webView();
        ASSERT_NE(view, nullptr);
        view->resize(400, 300);
        view->show();
        QSignalSpy finished(view->page(), &QWebEnginePage::loadFinished);
        controller.setUrlString(QUrl::fromLocalFile(page).toString());
        controller.loadURL();
        ASSERT_TRUE(tandrel::test::waitUntil([&] { return !finished.isEmpty(); }, 30000));
        if (QOpenGLContext().create()) {
            EXPECT_NE(QOpenGLContext::globalShareContext(), nullptr)
                << "the companion opened without the context its page shares";
        }
        const bool drawn = tandrel::test::waitUntil(
            [&] {
                const QImage shown = view->grab().toImage();
                qint64 matching = 0;
                for (int y = 0; y < shown.height(); y += 4)
                    for (int x = 0; x < shown.width(); x += 4)
                        matching += (shown.pixel(x, y) & 0xffffff) == 0x00c000;
                green = shown.isNull() ? 0 : double(matching) / ((shown.width() / 4) * (shown.height() / 4));
                return green > 0.9;
            },
            30000);
        EXPECT_TRUE(drawn) << "the page was not drawn in 30 s";
    }
    qInstallMessageHandler(previous);
    EXPECT_GT(green, 0.9) << "the page was not drawn";
    QMutexLocker locker(&heardLock);
    for (const QString &message : std::as_const(heard)) {
        for (const char *warning :
            { "must be set before QCoreApplication", "WebEngineContext used before", "No shared GL context" })
            EXPECT_FALSE(message.contains(QLatin1String(warning))) << message.toStdString();
    }
}
