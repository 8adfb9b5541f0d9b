#include "Terminal/TerminalLauncher.h"

#include "Core/TandrelLog.h"

#include <QCoreApplication>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

namespace TerminalLauncher {
namespace {

TerminalPresenter *&presenterSlot()
{
    static TerminalPresenter *presenter = nullptr;
    return presenter;
}

} // namespace

bool useEmbedded()
{
    const QVariant value = QSettings().value(QLatin1String(useEmbeddedTerminalKey));
    if (!value.isValid())
        return true;
    // QSettings' text backend stores Booleans as "true"/"false".
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    const QString text = value.toString();
    if (text == QLatin1String("false"))
        return false;
    return true;
}

void setEmbeddedPresenter(TerminalPresenter *presenter)
{
    presenterSlot() = presenter;
}

std::optional<ExternalCommand> externalTerminalCommand(const QString &scriptPath)
{
    QString terminal = QStandardPaths::findExecutable(QStringLiteral("x-terminal-emulator"));
    if (terminal.isEmpty()) {
        const QString fromEnvironment = qEnvironmentVariable("TERMINAL");
        if (!fromEnvironment.isEmpty())
            terminal = QStandardPaths::findExecutable(fromEnvironment);
        if (terminal.isEmpty() && fromEnvironment.startsWith(QLatin1Char('/')))
            terminal = fromEnvironment;
    }
    if (terminal.isEmpty())
        return std::nullopt;
    return ExternalCommand { terminal, { QStringLiteral("-e"), QStringLiteral("/bin/bash"), scriptPath } };
}

void launch(const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle)
{
    if (useEmbedded() && presenterSlot()) {
        // Presented on a later turn of the event loop, also when called on it.
        QTimer::singleShot(0, QCoreApplication::instance(), [scriptPath, title, subtitle] {
            if (TerminalPresenter *presenter = presenterSlot())
                presenter->present(scriptPath, title, subtitle);
        });
        return;
    }
    const auto command = externalTerminalCommand(scriptPath);
    if (!command || !QProcess::startDetached(command->program, command->arguments))
        TandrelLog::line(QStringLiteral("no terminal application to run ") + scriptPath);
}

} // namespace TerminalLauncher
