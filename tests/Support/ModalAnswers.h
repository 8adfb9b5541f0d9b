#pragma once

#include <QDeadlineTimer>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

namespace tandrel::test {

// Answers the modal dialogs that come up while it lives, from inside their
// own event loops, as a person does: once a dialog `isIt` accepts is up and
// the active window, `answer` runs there (keys pressed on the X server, say).
// A dialog that never becomes active, or that the answer leaves up, is
// rejected once its deadline passes and named in stuck(), so a test that
// opened it with a blocking call goes on. The timer ends with the object.
class ModalAnswers
{
public:
    using Answer = std::function<void(QWidget *dialog)>;

    ModalAnswers(std::function<bool(QWidget *)> isIt, Answer answer, int deadlineMs = 20000);
    // Every dialog answered with these keys (xdotool's spelling).
    explicit ModalAnswers(const QStringList &keys, int deadlineMs = 20000);
    ~ModalAnswers();
    ModalAnswers(const ModalAnswers &) = delete;
    ModalAnswers &operator=(const ModalAnswers &) = delete;

    // The titles of the dialogs answered, in order.
    const QStringList &answered() const { return m_answered; }
    // Dialogs rejected at their deadline: never active, or not closed by the answer.
    const QStringList &stuck() const { return m_stuck; }

private:
    void look();

    std::function<bool(QWidget *)> m_isIt;
    Answer m_answer;
    int m_deadlineMs;
    QTimer m_timer;
    QPointer<QWidget> m_current;
    QDeadlineTimer m_deadline;
    bool m_answering = false;
    bool m_answeredCurrent = false;
    QStringList m_answered;
    QStringList m_stuck;
};

} // namespace tandrel::test
