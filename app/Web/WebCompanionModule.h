#pragma once

#include "Platform/WebCompanionPrivacyMask.h"

#include <QString>

#include <functional>

class QWidget;

// The in-app web companion as the rest of Tandrel sees it. The companion and the
// browser engine behind it live in a library of their own that is loaded at the
// first use (WebCompanionLoader), so a start that never opens it never loads the
// engine. Everything here runs on the main thread.
class WebCompanionModule
{
public:
    virtual ~WebCompanionModule() = default;

    // Why the companion cannot run in this process, or empty when it can.
    virtual QString unavailableReason() const = 0;
    // Whether the companion (and its web view) has been made yet.
    virtual bool hasCompanion() const = 0;
    // Pushes the capture's privacy mask into the companion, making it at an "on".
    virtual void setPrivacyMask(WebCompanionPrivacyMask::State state) = 0;
    // Calls `shown` once the companion's page shows the mask last set (see
    // WebCompanionPrivacyMask::whenShown).
    virtual void whenPrivacyMaskShown(std::function<void()> shown) = 0;
    // Shows, raises and activates the companion's window, made at the first call
    // and kept until the application quits.
    virtual QWidget *showWindow() = 0;
    // The window, while one was made and the application has not quit.
    virtual QWidget *window() const = 0;
};

// The one symbol the companion's library exports: its module, owned by the library.
extern "C" {
using WebCompanionModuleEntry = WebCompanionModule *(*)();
}
#define TANDREL_WEB_COMPANION_ENTRY "tandrelWebCompanionModule"
