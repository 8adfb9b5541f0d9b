#include "UI/Terminal/EmbeddedTerminalController.h"

#include "Terminal/EmbeddedScriptCommand.h"
#include "Terminal/PtyProcess.h"
#include "UI/Terminal/TerminalEmulatorWidget.h"

#include <QPointer>
#include <QProcessEnvironment>
#include <QTimer>

EmbeddedTerminalController::EmbeddedTerminalController(QString scriptPath, QObject *parent)
    : QObject(parent), m_scriptPath(std::move(scriptPath)), m_view(new TerminalEmulatorWidget),
      m_process(new PtyProcess(this))
{
    connect(m_process, &PtyProcess::outputReceived, m_view, &TerminalEmulatorWidget::feed);
    connect(m_view, &TerminalEmulatorWidget::keyboardOutput, m_process, &PtyProcess::write);
    connect(m_view, &TerminalEmulatorWidget::sizeChanged, m_process, &PtyProcess::resize);
    connect(m_process, &PtyProcess::finished, this, [this](std::optional<int> code) {
        // Posted, so the state only ever changes on a later turn of the event loop.
        QPointer<EmbeddedTerminalController> self(this);
        QTimer::singleShot(0, this, [self, code] {
            if (self)
                self->setState(TerminalRunState::exited(code));
        });
    });
}

EmbeddedTerminalController::~EmbeddedTerminalController()
{
    // The view belongs to the window while shown; a view never placed in one is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

void EmbeddedTerminalController::setState(const TerminalRunState &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

void EmbeddedTerminalController::start()
{
    if (m_state.kind != TerminalRunState::Kind::idle)
        return;
    setState(TerminalRunState::running());
    const auto command = EmbeddedScriptCommand::forScript(m_scriptPath, QProcessEnvironment::systemEnvironment());
    if (!m_process->start(command.program, command.arguments, command.environment, m_view->columns(),
                          m_view->rows()))
        setState(TerminalRunState::exited(std::nullopt));
}

void EmbeddedTerminalController::terminate()
{
    if (m_state.kind == TerminalRunState::Kind::running)
        m_process->terminate();
}
