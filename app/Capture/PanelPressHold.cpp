#include "Capture/PanelPressHold.h"

#include <QDateTime>
#include <QTimer>

#include <algorithm>

namespace {

// The tray's call can be read before the press it follows, when the press
// waited in the queue: a press read this long before the call is still its.
constexpr qint64 callBeforePressMs = 2000;

qint64 readAt(const CapturedInput &input)
{
    return input.readAtMs > 0 ? input.readAtMs : QDateTime::currentMSecsSinceEpoch();
}

bool isPanelPress(const CapturedInput &input)
{
    return input.kind == CapturedInput::Kind::click && input.onPanel && !input.onOwnWindow;
}

class QtTimer : public PanelPressHold::Timer
{
public:
    QtTimer()
    {
        m_timer.setSingleShot(true);
        // A coarse timer may end up to 5% early: the moment lasts its whole length.
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            if (m_ended)
                m_ended();
        });
    }
    void start(int ms, std::function<void()> ended) override
    {
        m_ended = std::move(ended);
        m_timer.start(ms);
    }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }
    int lengthMs() const override { return m_timer.interval(); }

private:
    QTimer m_timer;
    std::function<void()> m_ended;
};

} // namespace

PanelPressHold::PanelPressHold(Deliver deliver, QObject *parent, std::unique_ptr<Timer> timer)
    : QObject(parent)
    , m_deliver(std::move(deliver))
    , m_timer(timer ? std::move(timer) : std::make_unique<QtTimer>())
{
}

void PanelPressHold::startHold()
{
    m_timer->start(holdMs, [this] { deliverHeld(); });
}

void PanelPressHold::take(const CapturedInput &input)
{
    if (isPanelPress(input)) {
        const qint64 at = readAt(input);
        // The call came already (the press waited in the queue).
        if (m_lastIconPressMs > 0 && at <= m_lastIconPressMs && m_lastIconPressMs - at <= callBeforePressMs)
            return;
        m_held.push_back(input);
        if (!m_timer->isActive())
            startHold();
        return;
    }
    if (!m_held.empty()) {
        m_held.push_back(input);
        return;
    }
    m_deliver(input, false);
}

void PanelPressHold::iconPressed(qint64 atMs)
{
    m_lastIconPressMs = atMs;
    if (m_held.empty())
        return;
    m_held.erase(
        std::remove_if(m_held.begin(), m_held.end(),
            [atMs](const CapturedInput &input) { return isPanelPress(input) && readAt(input) <= atMs; }),
        m_held.end());
    // What followed them waits no longer, unless another panel press is among it.
    if (std::none_of(m_held.begin(), m_held.end(), isPanelPress)) {
        m_timer->stop();
        deliverHeld();
    } else {
        startHold();
    }
}

void PanelPressHold::release()
{
    m_timer->stop();
    deliverHeld();
}

void PanelPressHold::clear()
{
    m_timer->stop();
    m_held.clear();
    m_lastIconPressMs = 0;
}

void PanelPressHold::deliverHeld()
{
    std::deque<CapturedInput> held;
    held.swap(m_held);
    for (const CapturedInput &input : held)
        m_deliver(input, true);
}
