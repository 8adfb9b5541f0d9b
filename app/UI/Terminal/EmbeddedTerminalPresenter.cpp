#include "UI/Terminal/EmbeddedTerminalPresenter.h"

#include "UI/Terminal/EmbeddedTerminalWindow.h"

void EmbeddedTerminalPresenter::present(const QString &scriptPath, const QString &title,
                                        const std::optional<QString> &subtitle)
{
    EmbeddedTerminalWindow::present(scriptPath, title, subtitle);
}
