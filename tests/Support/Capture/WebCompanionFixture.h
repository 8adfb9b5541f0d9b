#pragma once

#include "Support/Capture/CoordinatorFixture.h"
#include "Web/WebCompanionController.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <gtest/gtest.h>

#include <memory>

namespace tandrel::test {

// The in-app web companion on a capture coordinator, its view shown at the
// size a test's page needs, with the page loads and scripts tests wait on.
class WebCompanionFixture : public CoordinatorFixture
{
protected:
    explicit WebCompanionFixture(QSize viewSize = QSize(800, 600))
        : m_viewSize(viewSize)
    {
    }

    void SetUp() override
    {
        CoordinatorFixture::SetUp();
        controller = std::make_unique<WebCompanionController>(coordinator.get());
        controller->webView()->resize(m_viewSize);
        controller->webView()->show();
    }
    void TearDown() override { controller.reset(); }

    bool load(const QString &url)
    {
        QWebEnginePage *page = controller->webView()->page();
        QSignalSpy finished(page, &QWebEnginePage::loadFinished);
        controller->setUrlString(url);
        controller->loadURL();
        return waitUntil([&] { return !finished.isEmpty(); }, 30000) && finished.first().first().toBool();
    }

    // Runs `script` in Tandrel's own script world and waits for its result.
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

    // Writes `html` as `name` in the pages folder and leaves its path in
    // `path`. Call it inside ASSERT_NO_FATAL_FAILURE.
    void writePage(const QString &name, const char *html, QString &path)
    {
        path = pages.filePath(name);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(html);
        file.close();
    }

    // Loads the page at `path`, grey boxes 110 pixels apart down its left, and
    // once the last box is drawn turns pinning on and pins each box with a
    // click on its left, waiting for each pin file of `session`. Call it
    // inside ASSERT_NO_FATAL_FAILURE.
    void pinEveryBox(const Session &session, const QString &path, int boxes)
    {
        ASSERT_TRUE(load(QUrl::fromLocalFile(path).toString()));
        const int lastBoxTop = 110 * (boxes - 1);
        ASSERT_TRUE(waitUntil(
            [&] {
                return QColor(controller->webView()->grab(QRect(20, lastBoxTop + 10, 2, 2)).toImage().pixel(0, 0))
                    == QColor(0xcc, 0xcc, 0xcc);
            },
            20000));
        controller->setPinningMode(true);
        ASSERT_TRUE(waitUntil([&] { return run("window.__tandrel_control ? 'yes' : 'no'") == "yes"; }));
        ASSERT_TRUE(waitUntil([&] { return controller->webView()->focusProxy() != nullptr; }, 20000));
        QWidget *input = controller->webView()->focusProxy();
        const QDir pins(session.filePath(QStringLiteral("pins")));
        for (int box = 0; box < boxes; ++box) {
            const QPoint at(20, 50 + 110 * box);
            QTest::mouseMove(input, at);
            QTest::mouseClick(input, Qt::LeftButton, {}, at);
            ASSERT_TRUE(
                waitUntil([&] { return pins.entryList({ "pin-*.json" }, QDir::Files).size() == box + 1; }, 20000))
                << "box " << box;
        }
    }

    QTemporaryDir pages;
    std::unique_ptr<WebCompanionController> controller;

private:
    QSize m_viewSize;
};

} // namespace tandrel::test
