#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Watches the free space of the disk a capture records to, and holds a little
// of it back. Once less than fullBelowBytes is left (or a writer found the
// disk full) it says so, once; the room held back is then given up for what
// finishing the capture must still write (the stop line, meta.json, the
// narration's data size, its transcript).
class CaptureDiskWatch : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 fullBelowBytes = 2 * 1024 * 1024;
    static constexpr qint64 headroomBytes = 4 * 1024 * 1024;
    static constexpr int intervalMs = 1000;

    explicit CaptureDiskWatch(QObject *parent = nullptr);
    ~CaptureDiskWatch() override;

    // Starts watching the disk that holds folder; the room is held in a hidden
    // file in its parent (never listed as a session).
    void start(const QString &folder);
    // Stops watching; the room held back stays until releaseHeadroom().
    void stop();
    void releaseHeadroom();
    // Gives up this much of the room held back (what the stop's own records need),
    // keeping the rest for finishing.
    void giveBack(qint64 bytes);
    bool isFull() const { return m_full; }

signals:
    void diskFull();

private:
    void check();

    QTimer m_timer;
    QString m_folder;
    QString m_headroom;
    bool m_full = false;
};
