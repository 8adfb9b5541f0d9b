#include "UI/Skills/DeleteQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace DeleteQuestion {

UnsavedChangesQuestion::Question question(const Thing &thing)
{
    return { QStringLiteral("Delete ") + thing.name + QStringLiteral("?"), thing.consequence,
        { QStringLiteral("Delete ") + thing.kind, QStringLiteral("Cancel") } };
}

bool confirm(QWidget *parent, const Thing &thing, const UnsavedChangesQuestion::Runner &runner)
{
    const UnsavedChangesQuestion::Question asked = question(thing);
    if (runner)
        return runner(asked) == 0;
    QMessageBox box(QMessageBox::Warning, asked.title, asked.title, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(asked.message);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    QPushButton *deed = box.addButton(asked.buttons.first(), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(asked.buttons.last(), QMessageBox::RejectRole);
    // Return alone never deletes: the keys start on Cancel.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == deed;
}

} // namespace DeleteQuestion
