#include "UI/Access/SafeQuestions.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

#include <algorithm>

SafeQuestions::SafeQuestions(QObject *parent)
    : QObject(parent)
{
}

void SafeQuestions::installEverywhere()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || app->findChild<SafeQuestions *>(QString(), Qt::FindDirectChildrenOnly))
        return;
    app->installEventFilter(new SafeQuestions(app));
}

QAbstractButton *SafeQuestions::safeButtonOf(const QMessageBox *question)
{
    const QList<QAbstractButton *> buttons = question->buttons();
    const auto destroys
        = [&](QAbstractButton *button) { return question->buttonRole(button) == QMessageBox::DestructiveRole; };
    if (std::none_of(buttons.cbegin(), buttons.cend(), destroys))
        return nullptr;
    // Cancel (the button Escape presses) first, then a button that keeps
    // or answers no, then anything that is not the destructive one.
    if (QAbstractButton *escape = question->escapeButton(); escape && !destroys(escape))
        return escape;
    for (const QMessageBox::ButtonRole role : { QMessageBox::RejectRole, QMessageBox::NoRole }) {
        for (QAbstractButton *button : buttons) {
            if (question->buttonRole(button) == role)
                return button;
        }
    }
    for (QAbstractButton *button : buttons) {
        if (!destroys(button))
            return button;
    }
    return nullptr; // only destructive answers: nothing safer to start on
}

bool SafeQuestions::eventFilter(QObject *watched, QEvent *event)
{
    // The show event comes before the dialog picks the button the keys start
    // on: a default set here is the one it keeps.
    if (event->type() != QEvent::Show)
        return false;
    auto *question = qobject_cast<QMessageBox *>(watched);
    if (!question)
        return false;
    // The button the keys would start on: the default set, else the one the
    // dialog picks as it shows, the first button along its Tab chain.
    QPushButton *current = question->defaultButton();
    if (!current) {
        QWidget *from = question->focusWidget() ? question->focusWidget() : question;
        for (QWidget *next = from->nextInFocusChain(); next && next != from && !current;
             next = next->nextInFocusChain()) {
            auto *button = qobject_cast<QPushButton *>(next);
            if (button && button->autoDefault() && button->focusPolicy() != Qt::NoFocus)
                current = button;
        }
    }
    if (current && question->buttonRole(current) != QMessageBox::DestructiveRole)
        return false;
    if (auto *safe = qobject_cast<QPushButton *>(safeButtonOf(question))) {
        question->setDefaultButton(safe);
        safe->setFocus(Qt::OtherFocusReason);
    }
    return false;
}
