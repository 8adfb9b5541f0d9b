#pragma once

#include <QObject>

class QWidget;

// Tab follows the screen: top left to bottom right within each pane, a pane
// after the one to its left or above it. Qt's focus chain follows the order
// in which widgets were made, so a button added to a tool bar later, or a
// sidebar installed after the detail, came many stops away from its place.
// Before each Tab (and Shift+Tab, and the Ctrl+Tab that leaves an editor)
// the window's chain is put in reading order; hidden widgets keep theirs.
// A scroll area whose contents take Tab stops being a stop itself.
class ReadingOrder : public QObject
{
    Q_OBJECT
public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

    // Puts the focus chain of `window`'s shown controls in reading order.
    static void arrange(QWidget *window);
    // A window that keeps the chain it was built with (Qt's own file dialog,
    // whose order is already the reading order and which the rearranging
    // breaks into a ring of two buttons).
    static void keepOwnOrder(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ReadingOrder(QObject *parent);
};
