#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QWidget;

// The keyboard focus rests on controls, never on a pane. Qt leaves it on a
// pane that cannot take it when a stacked page holding it is replaced (the
// new page itself gets it when it has no control yet), and sends it along
// the window's chain, often into another pane or the tool bar, when the
// control holding it is disabled or hidden (a screen disabling itself while
// a notice is up). Either way it goes to the nearest control of the same
// screen, as soon as there is one.
class FocusOnControls : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit FocusOnControls(QObject *parent);
    void settle();

    // The control that had the focus last, and its parents, closest first.
    QPointer<QWidget> m_left;
    QList<QPointer<QWidget>> m_leftSurroundings;
    bool m_settling = false;
};
