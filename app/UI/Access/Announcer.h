#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>

#include <functional>

class QWidget;

// A line a screen reader speaks while the focus stays where it is (a save's
// outcome, an install's result, a countdown's number). Each message is a
// fresh empty notification, named with it, that appears: screen readers speak
// a notification that appears, and a new object each time is never taken for
// a repeat of the last one, nor renamed under a reader that lags behind.
//
// An outcome usually comes with a burst of other changes (a screen disabling
// itself, a list refilled); a reader busy with such a flood drops what is not
// focused. So an outcome waits until the window has been quiet a moment, and
// a dialog that follows it waits for it (afterPending).
class Announcer : public QObject
{
    Q_OBJECT

public:
    enum class Timing {
        // Once the burst of changes the outcome causes is over.
        afterBurst,
        // At once: a countdown's number, which comes with no burst and must keep time.
        now,
    };

    explicit Announcer(QWidget *parent, Timing timing = Timing::afterBurst);
    ~Announcer() override;

    // `stillSo`: the notice tells of a passing state (a control's new name, a
    // button busy with its work), and goes out only if that state still holds
    // when its turn comes. An outcome quicker than the reader never comes
    // joined to a state that is over ("Publishing..." before a publish that
    // has already failed).
    void announce(const QString &message, std::function<bool()> stillSo = {});
    // Takes back a notice still waiting (a name the control no longer has).
    void withdraw(const QString &message);
    bool waits(const QString &message) const;
    // The last message asked for, announced or still waiting.
    QString lastMessage() const { return m_last; }
    bool isPending() const { return !m_pending.isEmpty(); }

    // Runs `then` once no announcement of the application waits any more (on
    // the next turn when none waits), unless `context` is gone by then: a
    // dialog that an outcome brings up comes after the outcome is heard.
    static void afterPending(QObject *context, std::function<void()> then);

    // How long the application must be quiet before an outcome goes out, and
    // the longest an outcome waits for that.
    static constexpr int quietMilliseconds = 300;
    static constexpr int longestWaitMilliseconds = 2000;
    // Past that, an outcome still waits while the keys are on their way back
    // to a window, up to this long from when it was asked for.
    static constexpr int longestSettleMilliseconds = 6000;
    // A dialog that follows an outcome takes the reader's voice as it shows: it
    // waits until the outcome has had time to be spoken.
    static constexpr int noticeSpokenMilliseconds = 1500;

signals:
    void announced(const QString &message);

private:
    struct Waiting
    {
        QString message;
        std::function<bool()> stillSo;
    };

    void changeSeen();
    QStringList takeCurrent();
    void flush();
    void present(const QString &message);
    static void runWaitersIfIdle();

    QWidget *m_parent;
    Timing m_timing;
    QString m_last;
    QList<Waiting> m_pending;
    QTimer m_quiet;
    QTimer m_deadline;
    QElapsedTimer m_waiting;
    QList<QPointer<QWidget>> m_notices;

    friend class AnnouncerBurstWatch;
};
