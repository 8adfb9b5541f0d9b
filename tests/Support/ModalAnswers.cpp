#include "Support/ModalAnswers.h"

#include "Support/TypedKeys.h"

#include <QApplication>
#include <QDialog>
#include <QWidget>

namespace tandrel::test {

ModalAnswers::ModalAnswers(std::function<bool(QWidget *)> isIt, Answer answer, int deadlineMs)
    : m_isIt(std::move(isIt))
    , m_answer(std::move(answer))
    , m_deadlineMs(deadlineMs)
{
    QObject::connect(&m_timer, &QTimer::timeout, [this] { look(); });
    m_timer.start(50);
}

ModalAnswers::ModalAnswers(const QStringList &keys, int deadlineMs)
    : ModalAnswers([](QWidget *) { return true; }, [keys](QWidget *) { pressKeys(keys); }, deadlineMs)
{
}

ModalAnswers::~ModalAnswers()
{
    m_timer.stop();
}

void ModalAnswers::look()
{
    if (m_answering)
        return;
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !m_isIt(modal))
        return;
    if (modal != m_current) {
        m_current = modal;
        m_answeredCurrent = false;
        m_deadline = QDeadlineTimer(m_deadlineMs);
    }
    const QString title = modal->windowTitle();
    if (m_deadline.hasExpired()) {
        m_stuck << title
                + (m_answeredCurrent ? QStringLiteral(" (still up after the answer)")
                                     : QStringLiteral(" (never the active window)"));
        m_current = nullptr;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    if (m_answeredCurrent || !modal->isActiveWindow())
        return;
    m_answering = true;
    m_answeredCurrent = true;
    m_answered << title;
    m_answer(modal);
    m_answering = false;
}

} // namespace tandrel::test
