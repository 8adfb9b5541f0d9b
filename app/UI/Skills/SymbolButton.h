#pragma once

#include <QString>

class QPushButton;
class QWidget;

// A push button with a symbol and a title that never takes Return from a
// dialog or form it sits in.
namespace SymbolButton {

QPushButton *create(const QString &symbol, const QString &title, QWidget *parent);

} // namespace SymbolButton
