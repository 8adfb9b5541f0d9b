#include "UI/Shell/WindowPlacement.h"

#include "UI/Shell/WindowScreenFit.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace {

QMargins widest(const QMargins &a, const QMargins &b)
{
    return { std::max(a.left(), b.left()), std::max(a.top(), b.top()), std::max(a.right(), b.right()),
        std::max(a.bottom(), b.bottom()) };
}

} // namespace

void WindowPlacement::install(QWidget *window, QWidget *owner)
{
    // The X11 platform marks only dialog-type windows transient for their
    // owner; a plain window becomes one and keeps its minimize and maximize buttons.
    if (window->windowType() == Qt::Window) {
        Qt::WindowFlags flags = (window->windowFlags() & ~Qt::WindowType_Mask) | Qt::Dialog;
        if (!flags.testFlag(Qt::CustomizeWindowHint))
            flags |= Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
        window->setWindowFlags(flags);
    }
    // Installed last, so placed before the fit looks at it.
    WindowScreenFit::install(window);
    window->installEventFilter(new WindowPlacement(window, owner));
}

WindowPlacement::WindowPlacement(QWidget *window, QWidget *owner)
    : QObject(window)
    , m_window(window)
    , m_owner(owner)
{
}

QRect WindowPlacement::placed(QSize frame, const QRect &over, const QRect &area)
{
    QRect rect(QPoint(0, 0), frame.boundedTo(area.size()));
    rect.moveCenter(over.isEmpty() ? area.center() : over.center());
    rect.moveLeft(std::clamp(rect.left(), area.left(), area.right() + 1 - rect.width()));
    rect.moveTop(std::clamp(rect.top(), area.top(), area.bottom() + 1 - rect.height()));
    return rect;
}

QMargins WindowPlacement::frameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return { inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
        frame.bottom() - inner.bottom() };
}

QWidget *WindowPlacement::owner() const
{
    QWidget *owner = m_owner;
    if (!owner && m_window->parentWidget())
        owner = m_window->parentWidget()->window();
    if (!owner)
        owner = QApplication::activeWindow();
    if (!owner)
        return nullptr;
    owner = owner->window();
    // Never one that is (through others) transient for this window itself.
    for (const QWindow *above = owner->windowHandle(); above; above = above->transientParent()) {
        if (above == m_window->windowHandle())
            return nullptr;
    }
    return owner == m_window ? nullptr : owner;
}

bool WindowPlacement::eventFilter(QObject *watched, QEvent *event)
{
    // The show event comes after the native window exists and before it is
    // mapped: what is set here is what the window manager first sees.
    if (watched == m_window && event->type() == QEvent::Show)
        place();
    return QObject::eventFilter(watched, event);
}

void WindowPlacement::place()
{
    QWidget *over = owner();
    if (over && over->windowHandle() && m_window->windowHandle())
        m_window->windowHandle()->setTransientParent(over->windowHandle());

    QScreen *screen = over ? over->screen() : QGuiApplication::screenAt(QCursor::pos());
    if (!screen)
        screen = m_window->screen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    // Before its first mapping a window's frame is unknown: the owner's, drawn
    // by the same window manager, stands for it.
    const QMargins margins
        = over ? widest(frameMargins(m_window), frameMargins(over)) : frameMargins(m_window);
    const QRect frame = m_window->geometry().marginsAdded(margins);
    // Shown again where the user left it when that is still inside the screen.
    if (m_placed && area.contains(frame))
        return;
    m_placed = true;
    const QRect target
        = placed(frame.size(), over && over->isVisible() ? over->frameGeometry() : QRect(), area);
    // The inner rectangle: a top-level's move() would count a frame not yet known.
    const QRect inner = target.marginsRemoved(margins);
    m_window->setGeometry(QRect(inner.topLeft(), inner.size().expandedTo(m_window->minimumSize())));
}
