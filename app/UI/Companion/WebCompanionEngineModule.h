#pragma once

#include "Web/WebCompanionModule.h"

#include <QPointer>

class WebCompanionWindow;

// The web companion module inside the engine's library: the process's one
// WebCompanionController and the window that shows it.
class WebCompanionEngineModule final : public WebCompanionModule
{
public:
    QString unavailableReason() const override;
    bool hasCompanion() const override;
    void setPrivacyMask(WebCompanionPrivacyMask::State state) override;
    void whenPrivacyMaskShown(std::function<void()> shown) override;
    QWidget *showWindow() override;
    QWidget *window() const override;

private:
    QPointer<WebCompanionWindow> m_window;
};
