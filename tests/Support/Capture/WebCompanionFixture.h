#pragma once

#include "Support/Capture/CoordinatorFixture.h"
#include "Web/WebCompanionController.h"

#include <QProcess>
#include <QSignalSpy>
#include <QSize>
#include <QTemporaryDir>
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

    QTemporaryDir pages;
    std::unique_ptr<WebCompanionController> controller;

private:
    QSize m_viewSize;
};

} // namespace tandrel::test
