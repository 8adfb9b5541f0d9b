#pragma once

#include "Updates/UpdateAlert.h"

#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

// The windows of the update driver: one progress window and one application-
// modal alert at a time. The widget implementation lives with the shell's UI;
// tests install a recording fake.
class UpdatePresenter
{
public:
    virtual ~UpdatePresenter() = default;

    // Builds the progress window when needed, sets its text and button (hidden
    // without a title) and makes the bar indeterminate. It comes forward only
    // when `bringForward`; a window built otherwise stays off screen.
    virtual void showProgressWindow(const QString &text, const std::optional<QString> &buttonTitle,
        std::function<void()> buttonAction, bool bringForward)
        = 0;
    // Makes the bar determinate at `value` (0…1); nothing without a window.
    virtual void setProgressValue(double value) = 0;
    virtual bool hasProgressWindow() const = 0;
    virtual void closeProgressWindow() = 0;

    // Shows the alert; `done` gets the index of the chosen button. The
    // accessory button runs `accessoryAction` and leaves the alert open.
    virtual void runAlert(
        const UpdateAlert &alert, std::function<void(int)> done, std::function<void()> accessoryAction)
        = 0;
    virtual bool isAlertRunning() const = 0;
    // Closes the running alert without calling its `done`.
    virtual void abortAlert() = 0;
    // Brings the running alert, else the progress window, to the front.
    virtual void bringToFront() = 0;

    virtual void openUrl(const QUrl &url) = 0;
};
