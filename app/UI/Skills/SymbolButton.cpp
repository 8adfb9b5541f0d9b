#include "UI/Skills/SymbolButton.h"

#include "UI/Icons/SymbolIcon.h"

#include <QPushButton>

namespace SymbolButton {

QPushButton *create(const QString &symbol, const QString &title, QWidget *parent)
{
    auto *button = new QPushButton(SymbolIcon::icon(symbol), title, parent);
    button->setAutoDefault(false);
    return button;
}

} // namespace SymbolButton
