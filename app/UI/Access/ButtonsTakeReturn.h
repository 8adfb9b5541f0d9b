#pragma once

#include <QObject>

// Return and Enter press the push button holding the focus, as Space does,
// in every window. Qt lets them act only on a dialog's default button; in
// a window that is no QDialog (Settings, the main window) they would fall
// through to the window and do nothing a person can hear or see.
class ButtonsTakeReturn : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ButtonsTakeReturn(QObject *parent);
};
