#pragma once

#include <QAccessible>
#include <QObject>
#include <QPointer>

#include <deque>
#include <memory>
#include <unordered_set>

class QDBusError;
class QKeyEvent;

// A screen reader takes its own keys (Orca's flat review on the keypad, or
// Insert with a key) before the application gets them: each key is asked
// about over the accessibility bus and reaches a window only once the reader
// has let it go. Qt's own bridge gives up on the answer after a tenth of a
// second and then hands every key it holds to the window, the reader's too;
// a reader busy with a terminal's streaming output takes longer than that,
// and its keys reached the program in the terminal. Here a key waits for the
// answer as long as the registry itself waits for the reader, keys come out
// in the order they went in, and a key only goes on without an answer when
// the registry cannot be asked at all (nothing there to take it) or has not
// answered within that wait: then the keys held go on at once, and later
// ones without waiting, until it answers again.
class ReaderKeysFirst final : public QObject, public QAccessible::ActivationObserver
{
public:
    // Starts for the whole process (once; later calls do nothing).
    static void install();
    // Keys are asked about: the registry answered the last question (a key
    // goes on without one while it does not).
    static bool asksTheRegistry();

    ~ReaderKeysFirst() override;
    void accessibilityActiveChanged(bool active) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    enum class Fate { Waiting, Passes, Taken };
    struct Held
    {
        quint64 id = 0;
        QPointer<QObject> target;
        std::unique_ptr<QKeyEvent> key;
        Fate fate = Fate::Waiting;
    };

    ReaderKeysFirst();
    bool ask(QObject *target, const QKeyEvent &key);
    void answered(quint64 id, Fate fate);
    void letOut();
    static bool unanswered(const QDBusError &error);
    void registryStopped();
    void askWhoListens();
    // Keeps this filter in front of the bridge's, which puts itself first
    // whenever a reader registers for events.
    void keepFirst();

    std::deque<Held> m_held;
    // Copies let out, not yet delivered: they pass without a second question.
    std::unordered_set<const QEvent *> m_letOut;
    quint64 m_nextId = 1;
    bool m_keepFirstQueued = false;
    bool m_readerListens = false;
    bool m_registryAnswers = true;
    int m_questionsOut = 0;
};
