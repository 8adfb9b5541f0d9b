#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QPushButton;

// The bottom row every sheet ends with: "Cancel" at the leading edge (Escape),
// a spacer, the confirming button at the trailing edge (Return).
struct SheetButtons
{
    QHBoxLayout *row = nullptr;
    QPushButton *cancel = nullptr;
    QPushButton *confirm = nullptr;

    static SheetButtons make(QDialog *sheet, const QString &confirmTitle);
};
