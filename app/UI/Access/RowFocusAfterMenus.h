#pragma once

#include <QObject>

class QAbstractItemView;

// A context menu closed without a choice (Escape) gives the keys back to the
// list or tree it was opened on; Qt then tells a screen reader nothing, or
// only the view as a whole ("Library tree"), and the person does not hear
// the row they are back on. Every view that gets the keys back from a menu
// tells its current row as focused, as the arrow keys would.
class RowFocusAfterMenus : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

    // Tells a reader that `view`'s current row has the keys.
    static void tellCurrentRow(QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RowFocusAfterMenus(QObject *parent);
};
