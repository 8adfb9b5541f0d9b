#pragma once

#include "UI/Access/RowIdentity.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

class QAbstractItemView;
class QMenu;

// What a row's context menu does, it does to that row, and the keys stay
// there. An item that fills the list or tree again (a favourite, a step
// moved, a delete) would otherwise leave the view with no current row, or
// another one at the same place: a screen reader hears the list as a whole or
// a stranger, and the arrows start over from the top. So once an item is
// chosen the view's current row is found again by what the row is, not where
// it was, as often as the view is filled again until the person moves on; a
// row that went (deleted) gives its place to the row now there. The keys come
// back to the view when nothing else took them, and a reader hears the row.
//
// Every menu opened on a row of any list or tree is kept so: the menu that
// shows while a view's context-menu event is delivered belongs to the row the
// event points at (the current row, for the Menu key and Shift+F10).
class RowMenuKeeper : public QObject
{
    Q_OBJECT

public:
    // A role a model may answer to tell its rows apart where their words may
    // not (two prompts of one name); rows without it are known by their
    // words and those of the rows they sit in.
    static constexpr int identityRole = RowIdentity::identityRole;

    // Once per application; later calls do nothing.
    static void installEverywhere();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    explicit RowMenuKeeper(QObject *parent);
    void adopt(QMenu *menu);

    // The view and the row a menu is about to be opened for, during the
    // delivery of the view's context-menu event.
    QPointer<QAbstractItemView> m_view;
    QStringList m_identity;
    QList<int> m_place;
    bool m_viewHadKeys = false;
};
