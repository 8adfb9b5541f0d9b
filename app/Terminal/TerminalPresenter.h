#pragma once

#include <QString>

#include <optional>

// Shows a launch script running in the application's own terminal window.
// Installed by the UI at start-up; the core only knows this interface.
class TerminalPresenter
{
public:
    virtual ~TerminalPresenter() = default;
    virtual void present(const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle) = 0;
};
