#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Polls for the SKILL.md an AI interview leaves behind. Reports the file once
// it exists, is not empty and kept its size between two ticks, so a file the
// tool is still writing is never offered. Stopping (or starting anew) also
// drops a report that was already queued, so a screen that has moved on to
// another session or project never receives the old one.
class SkillFileWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr int defaultIntervalMs = 1500;

    explicit SkillFileWatch(QObject *parent = nullptr);

    void start(const QString &path);
    void stop();
    bool isWatching() const { return m_timer.isActive(); }
    const QString &watchedPath() const { return m_path; }
    void setIntervalMs(int intervalMs) { m_timer.setInterval(intervalMs); }
    // One check, as a tick of the timer makes it.
    void poll();

signals:
    void found(const QString &path);

private:
    QTimer m_timer;
    QString m_path;
    qint64 m_lastSize = -1;
    quint64 m_generation = 0;
};
