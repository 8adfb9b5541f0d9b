#pragma once

#include <QObject>

class QAbstractItemView;

// A list or tree that gets the keys is heard on its current row, as the
// arrow keys are. Qt tells a screen reader the view as a whole instead
// ("Library tree") when the keys come back to it from a dialog or from
// Tab, and nothing at all when a context menu closed with Escape gives them
// back: the person does not hear the row they are on. Tab into a list of
// one choice lands on the chosen row. And the row the keys land on is heard
// once: a list tells nothing while it lacks the keys, a list the keys come
// back to (after a question, a delete) is told once its rows stop moving,
// and the same row is not told twice in a row.
class ItemViewFocus : public QObject
{
    Q_OBJECT

public:
    // Once per application; later calls do nothing.
    static void installEverywhere();

    // Tells a reader that `view`'s current row has the keys; false when it has none.
    static bool tellCurrentRow(QAbstractItemView *view);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit ItemViewFocus(QObject *parent);
};
