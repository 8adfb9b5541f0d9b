#pragma once

#include <QObject>

class QAbstractButton;
class QMessageBox;

// A question that destroys or overwrites opens with the keys on the button
// that keeps things as they are: one Return, or one Space a person meant for
// the window under it, never deletes. Whatever a screen set as its default,
// a destructive button is not where the keys start.
class SafeQuestions : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

    // The button the keys start on in this question (null: it destroys nothing).
    static QAbstractButton *safeButtonOf(const QMessageBox *question);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit SafeQuestions(QObject *parent);
};
