#pragma once

#include "Library/Session.h"

#include <QLabel>
#include <QPointer>

class CaptureCoordinator;
class QFileSystemWatcher;
class QTimer;

// The line above a session's documents that says its capture was cut short by
// a full disk. Documents built from such a capture look complete, so the notice
// stays for as long as meta.json is marked so, whatever documents exist. It
// follows the record: meta.json rewritten (the mark arrives with the stop, the
// screen may already be up) and the capture letting go of the session (a
// session still recording is never called cut short) bring it up at once.
class FullDiskNotice : public QLabel
{
    Q_OBJECT

public:
    static QString text();

    explicit FullDiskNotice(QWidget *parent = nullptr);

    // Follows this session from now on, read at once.
    void follow(const Session &session, const CaptureCoordinator *coordinator);
    // The screen shows the session's documents (the notice goes above them);
    // without them the screen's placeholder says it instead.
    void setAboveContent(bool shown);
    // meta.json says the disk cut the capture short (as last read).
    bool cutShort() const { return m_cutShort; }

signals:
    // cutShort() changed: whatever the screen derives from it is stale.
    void recordChanged();

private:
    void read();
    void watch();

    Session m_session;
    QPointer<const CaptureCoordinator> m_coordinator;
    QFileSystemWatcher *m_watcher;
    QTimer *m_readSoon;
    bool m_cutShort = false;
    bool m_aboveContent = true;
};
