#pragma once

#include "Terminal/TerminalPresenter.h"

#include <QString>
#include <QStringList>

#include <optional>

// Runs an AI tool's launch script, in the embedded terminal window (the
// default) or in the user's own terminal application.
namespace TerminalLauncher {

inline constexpr const char *useEmbeddedTerminalKey = "useEmbeddedTerminal";

// Reads the setting; on when absent or not a Boolean.
bool useEmbedded();
void launch(const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle);

// The UI's embedded window; without one, scripts open in the user's terminal.
void setEmbeddedPresenter(TerminalPresenter *presenter);

struct ExternalCommand
{
    QString program;
    QStringList arguments;
};
// x-terminal-emulator, else $TERMINAL, running the script with /bin/bash; nothing
// when neither exists.
std::optional<ExternalCommand> externalTerminalCommand(const QString &scriptPath);

} // namespace TerminalLauncher
