#pragma once

#include <QObject>

class QSocketNotifier;

// SIGTERM, SIGINT and SIGHUP brought to the event loop: the handler only writes the
// signal number to a pipe, whose reading end a socket notifier watches.
class TerminationSignals : public QObject
{
    Q_OBJECT

public:
    // One per process; installs the handlers, which the destructor restores to the default.
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier *m_notifier = nullptr;
};
