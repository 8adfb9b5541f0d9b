#pragma once

#include <QObject>

class QWidget;

// Ctrl+Tab and Ctrl+Shift+Tab move the keyboard focus on and back from any
// control, and out of every text editor (plain, rich and code editors alike),
// as GTK's and most editors' text views do. An editor that types a tab
// character on Tab would otherwise keep the focus for good, and the buttons
// after it (Save) could only be reached with the mouse. A control that uses
// the keys itself keeps them: a tab widget switches its tabs, the embedded
// terminal hands them to its program.
class EditorFocusKeys : public QObject
{
    Q_OBJECT
public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

    // Whether `widget` is a text editor these keys leave.
    static bool isTextEditor(const QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit EditorFocusKeys(QObject *parent);
};
