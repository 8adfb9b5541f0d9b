#include "UI/Skills/DeleteQuestion.h"

#include <QMessageBox>
#include <QPushButton>

namespace DeleteQuestion {

UnsavedChangesQuestion::Question question(const Thing &thing)
{
    return { QStringLiteral("Delete ") + thing.name + QStringLiteral("?"), thing.consequence,
        { QStringLiteral("Delete ") + thing.kind, QStringLiteral("Cancel") } };
}

void ask(QWidget *parent, const Thing &thing, const UnsavedChangesQuestion::Runner &runner,
    std::function<void()> deed)
{
    const UnsavedChangesQuestion::Question asked = question(thing);
    if (runner) {
        if (runner(asked) == 0)
            deed();
        return;
    }
    auto *box
        = new QMessageBox(QMessageBox::Warning, asked.title, asked.title, QMessageBox::NoButton, parent);
    box->setTextFormat(Qt::PlainText);
    box->setInformativeText(asked.message);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    QPushButton *confirm = box->addButton(asked.buttons.first(), QMessageBox::DestructiveRole);
    QPushButton *cancel = box->addButton(asked.buttons.last(), QMessageBox::RejectRole);
    // Return alone never deletes: the keys start on Cancel.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    QObject::connect(box, &QMessageBox::finished, parent, [box, confirm, deed = std::move(deed)] {
        if (box->clickedButton() == confirm)
            deed();
    });
    box->open();
}

} // namespace DeleteQuestion
