#pragma once

#include <QList>
#include <QModelIndex>
#include <QString>
#include <QStringList>

class QAbstractItemModel;
class QAbstractItemView;
class QObject;

// What a row of a list or tree is, apart from where it stands: the model's
// identity role where it answers one, else the row's words. A row is found
// again by it after its view was filled again.
namespace RowIdentity {

// A role a model may answer to tell its rows apart where their words may
// not (two prompts of one name).
constexpr int identityRole = Qt::UserRole + 720;

QString of(const QModelIndex &index);

// From `root` down to `row`: what each row on the way is, and where it stood.
struct Path
{
    QStringList identity;
    QList<int> place;

    bool isEmpty() const { return identity.isEmpty(); }
};

Path pathOf(const QModelIndex &row, const QModelIndex &root);

// The row now showing what the path was; with `orNeighbour`, else the one
// now nearest its place that the keys can rest on. Invalid when the model
// has no row there at all.
QModelIndex find(const QAbstractItemModel *model, const QModelIndex &root, const Path &path, bool orNeighbour);

// The row nearest `row` (itself, else the closest above, else below) that
// the keys can rest on: a heading that only titles the rows under it is no
// place to leave them, and its words may repeat a row's.
QModelIndex nearestStop(const QAbstractItemModel *model, const QModelIndex &parent, int row);

// The list or tree an event was sent to: the view itself or its viewport.
QAbstractItemView *viewOf(QObject *watched);

} // namespace RowIdentity
