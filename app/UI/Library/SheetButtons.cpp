#include "UI/Library/SheetButtons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>

SheetButtons SheetButtons::make(QDialog *sheet, const QString &confirmTitle)
{
    SheetButtons buttons;
    buttons.row = new QHBoxLayout;
    buttons.cancel = new QPushButton(QStringLiteral("Cancel"), sheet);
    buttons.cancel->setAutoDefault(false);
    buttons.confirm = new QPushButton(confirmTitle, sheet);
    buttons.confirm->setDefault(true);
    buttons.row->addWidget(buttons.cancel);
    buttons.row->addStretch(1);
    buttons.row->addWidget(buttons.confirm);
    // QDialog maps Escape to reject().
    QObject::connect(buttons.cancel, &QPushButton::clicked, sheet, &QDialog::reject);
    return buttons;
}
