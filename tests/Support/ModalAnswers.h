#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <list>

class QWidget;

namespace tandrel::test {

// Answers the modal dialogs that come up while it lives, from inside their
// own event loops, as a person does: once a dialog `isIt` accepts is up and
// the active window, `answer` runs there (keys pressed on the X server, say).
// A dialog that comes up during an answer (a confirmation's button opening
// a chooser with its own loop) is answered too. A dialog that never becomes
// active, or that the answer leaves up, is rejected once its deadline passes
// and named in stuck(), so a test that opened it with a blocking call goes
// on. The timer ends with the object.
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
    struct Seen
    {
        QPointer<QWidget> dialog;
        QDeadlineTimer deadline;
        bool answered = false;
        bool gaveUp = false;
    };

    void look();

    std::function<bool(QWidget *)> m_isIt;
    Answer m_answer;
    int m_deadlineMs;
    std::list<Seen> m_seen;
    QStringList m_answered;
    QStringList m_stuck;
    // Answers run from here, never from the timer's own handler: Qt does not
    // fire a timer again while its handler runs, so a dialog opened by an
    // answer would wait unanswered in its loop for ever.
    QObject m_context;
    QTimer m_timer;
};

} // namespace tandrel::test
