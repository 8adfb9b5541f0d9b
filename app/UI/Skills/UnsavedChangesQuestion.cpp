#include "UI/Skills/UnsavedChangesQuestion.h"

#include "UI/Access/QuietFocus.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace UnsavedChangesQuestion {

int ask(QWidget *parent, const Question &question, const Runner &runner)
{
    if (runner)
        return runner(question);
    QMessageBox box(QMessageBox::Warning, question.title, question.title, QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    box.setInformativeText(question.message);
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    const QMessageBox::ButtonRole roles[]
        = { QMessageBox::AcceptRole, QMessageBox::DestructiveRole, QMessageBox::RejectRole };
    QList<QAbstractButton *> buttons;
    for (int index = 0; index < question.buttons.size() && index < 3; ++index)
        // "Save & Continue": the ampersand is text, not a mnemonic marker.
        buttons.append(
            box.addButton(QString(question.buttons.at(index)).replace(QLatin1Char('&'), QStringLiteral("&&")),
                roles[index]));
    if (!buttons.isEmpty())
        box.setEscapeButton(buttons.last());
    const QPointer<QWidget> left = QApplication::focusWidget();
    QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&](QAbstractButton *clicked) {
        if (question.onTheWayOut && left && parent && parent->isAncestorOf(left) && !buttons.isEmpty()
            && clicked != buttons.last())
            QuietFocus::holdBack(left);
    });
    box.exec();
    const int chosen = static_cast<int>(buttons.indexOf(box.clickedButton()));
    return chosen < 0 ? static_cast<int>(question.buttons.size()) - 1 : chosen;
}

} // namespace UnsavedChangesQuestion
