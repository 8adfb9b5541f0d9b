#include "UI/Storage/TransferKeys.h"

#include <QApplication>
#include <QFocusEvent>
#include <QPushButton>
#include <QTimer>

#include <functional>

namespace {

// Calls back when the keys leave the watched widget by the person's own
// move (Tab, Shift+Tab, a click, a shortcut), not by one Qt or a screen makes.
class PersonLeaves : public QObject
{
public:
    PersonLeaves(QWidget *watched, std::function<void()> left)
        : QObject(watched)
        , m_left(std::move(left))
    {
        watched->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::FocusOut) {
            switch (static_cast<QFocusEvent *>(event)->reason()) {
            case Qt::TabFocusReason:
            case Qt::BacktabFocusReason:
            case Qt::MouseFocusReason:
            case Qt::ShortcutFocusReason:
                m_left();
                break;
            default:
                break;
            }
        }
        return false;
    }

private:
    std::function<void()> m_left;
};

} // namespace

TransferKeys::TransferKeys(QWidget *screen, QPushButton *cancel)
    : m_screen(screen)
    , m_cancel(cancel)
{
    // Moved on by the person while the transfer runs: left where they put them.
    m_watch = new PersonLeaves(m_cancel, [this] { m_left.clear(); });
}

TransferKeys::~TransferKeys()
{
    delete m_watch;
}

QWidget *TransferKeys::focusIn(QWidget *screen)
{
    QWidget *focus = QApplication::focusWidget();
    if (focus && focus->window() == screen->window())
        return focus;
    return screen->window()->focusWidget();
}

void TransferKeys::setFallbacks(const QList<QWidget *> &fallbacks)
{
    m_fallbacks.clear();
    for (QWidget *widget : fallbacks)
        m_fallbacks.append(widget);
}

void TransferKeys::settle(QWidget *focusBefore, bool transferOver)
{
    if (!transferOver) {
        if (!m_left && focusBefore && m_screen->isAncestorOf(focusBefore) && !focusBefore->isEnabled()) {
            m_left = focusBefore;
            park();
        }
        return;
    }
    if (!m_left)
        return;
    QWidget *target = returnTarget();
    m_left.clear();
    if (target && m_screen->isVisible())
        target->setFocus(Qt::OtherFocusReason);
}

void TransferKeys::park()
{
    // Cancel shows in the same turn, by the transfer row's own refresh,
    // which may come after this one.
    const auto toCancel = [this] {
        if (m_left && m_screen->isVisible() && m_cancel->isVisible() && m_cancel->isEnabled())
            m_cancel->setFocus(Qt::OtherFocusReason);
    };
    if (m_cancel->isVisible())
        toCancel();
    else
        QTimer::singleShot(0, m_cancel, toCancel);
}

QWidget *TransferKeys::returnTarget() const
{
    if (m_left && m_left->isEnabled() && m_left->isVisible())
        return m_left;
    for (const QPointer<QWidget> &fallback : m_fallbacks) {
        if (fallback && fallback->isEnabled() && fallback->isVisible())
            return fallback;
    }
    return nullptr;
}
