#include "UI/Companion/WebCompanionEngineModule.h"

#include "UI/Companion/WebCompanionWindow.h"
#include "UI/Shell/WindowCloseKeys.h"
#include "UI/Shell/WindowPlacement.h"
#include "Web/WebCompanionController.h"

#include <QCoreApplication>

QString WebCompanionEngineModule::unavailableReason() const
{
    return WebCompanionController::unavailableReason();
}

bool WebCompanionEngineModule::hasCompanion() const
{
    return WebCompanionController::hasShared();
}

void WebCompanionEngineModule::setPrivacyMask(WebCompanionPrivacyMask::State state)
{
    WebCompanionController::shared().setPrivacyMask(state);
}

void WebCompanionEngineModule::whenPrivacyMaskShown(std::function<void()> shown)
{
    WebCompanionController::shared().whenShown(std::move(shown));
}

QWidget *WebCompanionEngineModule::showWindow()
{
    if (!m_window) {
        m_window = new WebCompanionWindow(WebCompanionController::shared());
        WindowPlacement::install(m_window);
        WindowCloseKeys::leaveEscapeTo(m_window);
        // Windows must be gone before the application object is.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_window.data(), &QObject::deleteLater);
    }
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}

QWidget *WebCompanionEngineModule::window() const
{
    return m_window;
}

extern "C" __attribute__((visibility("default"))) WebCompanionModule *tandrelWebCompanionModule()
{
    static WebCompanionEngineModule module;
    return &module;
}
