#pragma once

#include <QObject>

class QWidget;

// In a scrolling form the wheel scrolls the form: a combo box or spin box passing
// under the pointer takes the wheel only once it has the keyboard focus.
class WheelNeedsFocus : public QObject
{
    Q_OBJECT
public:
    // Covers the combo boxes and spin boxes inside form at the time of the call.
    static void installOn(QWidget *form);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit WheelNeedsFocus(QObject *parent);
};
