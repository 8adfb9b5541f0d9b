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
    QObject::connect(&m_timer, &QTimer::timeout, &m_context, [this] { look(); });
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
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || !modal->isVisible() || !m_isIt(modal))
        return;
    Seen *seen = nullptr;
    for (Seen &each : m_seen) {
        if (each.dialog == modal)
            seen = &each;
    }
    if (!seen) {
        m_seen.push_back({ modal, QDeadlineTimer(m_deadlineMs), false, false });
        seen = &m_seen.back();
    }
    if (seen->gaveUp)
        return;
    const QString title = modal->windowTitle();
    if (seen->deadline.hasExpired()) {
        m_stuck << title
                + (seen->answered ? QStringLiteral(" (still up after the answer)")
                                  : QStringLiteral(" (never the active window)"));
        seen->gaveUp = true;
        if (auto *dialog = qobject_cast<QDialog *>(modal))
            dialog->reject();
        else
            modal->close();
        return;
    }
    if (seen->answered || !modal->isActiveWindow())
        return;
    seen->answered = true;
    m_answered << title;
    QTimer::singleShot(0, &m_context, [this, dialog = QPointer<QWidget>(modal)] {
        if (dialog && dialog->isVisible())
            m_answer(dialog);
    });
}

} // namespace tandrel::test
