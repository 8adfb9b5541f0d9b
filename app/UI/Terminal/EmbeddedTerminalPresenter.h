#pragma once

#include "Terminal/TerminalPresenter.h"

// Presents launch scripts in the application's embedded terminal windows.
class EmbeddedTerminalPresenter : public TerminalPresenter
{
public:
    void present(const QString &scriptPath, const QString &title, const std::optional<QString> &subtitle) override;
};
