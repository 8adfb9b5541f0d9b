#include "UI/Library/RecordingListModel.h"

#include "UI/Access/RowIdentity.h"
#include "UI/Library/SidebarListModel.h"

RecordingListModel::RecordingListModel(QList<Session> sessions, QString icon, QObject *parent)
    : QAbstractListModel(parent)
    , m_sessions(std::move(sessions))
    , m_icon(std::move(icon))
{
}

void RecordingListModel::setSessions(QList<Session> sessions)
{
    beginResetModel();
    m_sessions = std::move(sessions);
    endResetModel();
}

SidebarRow RecordingListModel::row(int index) const
{
    SidebarRow row
        = SidebarListModel::recordingRow(m_sessions.at(index), m_icon, QDateTime::currentDateTimeUtc());
    row.level = 0;
    return row;
}

int RecordingListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_sessions.size());
}

QVariant RecordingListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_sessions.size())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row(index.row()).title;
    case Qt::AccessibleDescriptionRole:
        return row(index.row()).caption;
    case sessionIdRole:
    // Two recordings may share a name: the list keeps the person's row by its id.
    case RowIdentity::identityRole:
        return m_sessions.at(index.row()).id;
    default:
        return {};
    }
}
