#pragma once

#include "Terminal/TerminalRunState.h"

#include <QObject>
#include <QString>

class PtyProcess;
class TerminalEmulatorWidget;

// One launch script running in one terminal view; starts it at most once.
class EmbeddedTerminalController : public QObject
{
    Q_OBJECT

public:
    explicit EmbeddedTerminalController(QString scriptPath, QObject *parent = nullptr);
    ~EmbeddedTerminalController() override;

    TerminalEmulatorWidget *terminalView() const { return m_view; }
    const TerminalRunState &state() const { return m_state; }
    const QString &scriptPath() const { return m_scriptPath; }

    void start();
    void terminate();

Q_SIGNALS:
    void stateChanged();

private:
    void setState(const TerminalRunState &state);

    QString m_scriptPath;
    TerminalEmulatorWidget *m_view;
    PtyProcess *m_process;
    TerminalRunState m_state;
};
