#include "UI/Access/RowIdentity.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>

namespace RowIdentity {

QString of(const QModelIndex &index)
{
    const QVariant id = index.data(identityRole);
    if (id.isValid() && !id.toString().isEmpty())
        return QStringLiteral("#") + id.toString();
    const QString words = index.data(Qt::DisplayRole).toString();
    // A row drawn by a widget has no words of its own: the words it speaks stand for them.
    return QStringLiteral("=") + (words.isEmpty() ? index.data(Qt::AccessibleTextRole).toString() : words);
}

Path pathOf(const QModelIndex &row, const QModelIndex &root)
{
    Path path;
    for (QModelIndex index = row; index.isValid() && index != root; index = index.parent()) {
        path.identity.prepend(of(index));
        path.place.prepend(index.row());
    }
    return path;
}

QModelIndex nearestStop(const QAbstractItemModel *model, const QModelIndex &parent, int row)
{
    const int rows = model->rowCount(parent);
    const auto isStop = [&](int at) {
        const Qt::ItemFlags flags = model->flags(model->index(at, 0, parent));
        return flags.testFlag(Qt::ItemIsEnabled) && flags.testFlag(Qt::ItemIsSelectable);
    };
    for (int distance = 0; distance < rows; ++distance) {
        if (row - distance >= 0 && isStop(row - distance))
            return model->index(row - distance, 0, parent);
        if (row + distance < rows && distance > 0 && isStop(row + distance))
            return model->index(row + distance, 0, parent);
    }
    return model->index(row, 0, parent);
}

QModelIndex find(const QAbstractItemModel *model, const QModelIndex &root, const Path &path, bool orNeighbour)
{
    QModelIndex parent = root;
    QModelIndex found;
    for (qsizetype level = 0; level < path.identity.size(); ++level) {
        const int rows = model->rowCount(parent);
        const int was = path.place.at(level);
        QModelIndex match;
        // Of rows alike, the one nearest where it was.
        for (int row = 0; row < rows; ++row) {
            const QModelIndex candidate = model->index(row, 0, parent);
            if (of(candidate) == path.identity.at(level)
                && (!match.isValid() || qAbs(row - was) < qAbs(match.row() - was)))
                match = candidate;
        }
        if (!match.isValid()) {
            if (orNeighbour && rows > 0)
                return nearestStop(model, parent, qMin(was, rows - 1));
            return orNeighbour ? found : QModelIndex();
        }
        found = match;
        parent = match;
    }
    return found;
}

QAbstractItemView *viewOf(QObject *watched)
{
    if (auto *view = qobject_cast<QAbstractItemView *>(watched))
        return view;
    auto *widget = qobject_cast<QWidget *>(watched);
    auto *view = widget ? qobject_cast<QAbstractItemView *>(widget->parentWidget()) : nullptr;
    return view && view->viewport() == widget ? view : nullptr;
}

} // namespace RowIdentity
