#pragma once

#include "Library/Session.h"
#include "UI/Library/SidebarRowSource.h"

#include <QAbstractListModel>
#include <QList>

// Recordings offered in a sheet, one row each, drawn like the sidebar's
// recording rows by its row painter.
class RecordingListModel : public QAbstractListModel, public SidebarRowSource
{
    Q_OBJECT

public:
    static constexpr int sessionIdRole = Qt::UserRole + 1;

    RecordingListModel(QList<Session> sessions, QString icon, QObject *parent = nullptr);

    const QList<Session> &sessions() const { return m_sessions; }
    // The recordings offered now (the library changed while the sheet is up).
    void setSessions(QList<Session> sessions);

    SidebarRow row(int index) const override;
    SidebarRow::Kind kind(int) const override { return SidebarRow::Kind::session; }
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<Session> m_sessions;
    QString m_icon;
};
