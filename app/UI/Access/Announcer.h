#pragma once

#include <QTimer>
#include <QWidget>

// A line a screen reader speaks while the focus stays where it is (a save's
// outcome, a countdown's number): an empty notification that takes each
// message as its name and shows itself anew, which screen readers announce.
// Takes no room and draws nothing; leaves the tree a while after each
// message, so a screen shown again later does not repeat an old one.
class Announcer : public QWidget
{
    Q_OBJECT

public:
    explicit Announcer(QWidget *parent);

    void announce(const QString &message);
    QString lastMessage() const { return m_last; }

private:
    QString m_last;
    QTimer m_expiry;
};
