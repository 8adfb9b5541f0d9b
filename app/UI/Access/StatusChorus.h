#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class StatusLine;

// Status lines that show one source's status in several places (a transfer's,
// on the Storage screen and under the recording it concerns) speak each
// message once: of the lines showing it when the turn that set it is over,
// the one in the active window speaks, else the first one shown.
class StatusChorus : public QObject
{
    Q_OBJECT

public:
    explicit StatusChorus(QObject *parent = nullptr);

    void join(StatusLine *line);
    // A member shows `message`; `outcome`: the end of what the person asked
    // for, heard even when every line showing it is out of view (its window
    // closed while the work ran): then in the window the person is in.
    void speak(const QString &message, bool outcome = false);
    // A member is in view in the active window: whatever the source says
    // next shows there.
    bool inActiveWindow() const;

private:
    void speakOnce();

    QList<QPointer<StatusLine>> m_members;
    QString m_message;
    bool m_outcome = false;
    bool m_queued = false;
};
