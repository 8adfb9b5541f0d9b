#pragma once

#include "Session/Session.h"

#include <QDateTime>
#include <QWidget>

class QLabel;

// One recording in a list: its symbol, its display name and one second line
// ("Media archived" when the offload receipt is in its folder, else its id
// when it has a name, else how long ago it was recorded).
class SessionRow : public QWidget
{
    Q_OBJECT

public:
    SessionRow(const Session &session, const QString &icon, QWidget *parent = nullptr);

    QString title() const;
    QString secondLine() const;

    enum class SecondLine { archived, id, relativeDate };
    static SecondLine secondLineKind(const Session &session);
    // "just now", "5 minutes ago", "3 hours ago", "2 days ago", then the date.
    static QString relativeDate(const QDateTime &date, const QDateTime &now);

private:
    QLabel *m_title;
    QLabel *m_second;
};
