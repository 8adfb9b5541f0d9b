#include "UI/Shell/FirstFrameWatch.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

void FirstFrameWatch::install(QWidget *window, std::function<void()> presented)
{
    new FirstFrameWatch(window, std::move(presented));
}

FirstFrameWatch::FirstFrameWatch(QWidget *window, std::function<void()> presented)
    : QObject(window)
    , m_presented(std::move(presented))
{
    // The native window exists from here, so its first expose cannot be missed.
    window->winId();
    window->windowHandle()->installEventFilter(this);
}

bool FirstFrameWatch::eventFilter(QObject *watched, QEvent *event)
{
    if (!m_exposed && event->type() == QEvent::Expose && static_cast<QWindow *>(watched)->isExposed()) {
        m_exposed = true;
        watched->removeEventFilter(this);
        // Queued: the expose is painted and flushed before the event loop comes back.
        QTimer::singleShot(0, this, [this] {
            const auto presented = std::move(m_presented);
            deleteLater();
            presented();
        });
    }
    return QObject::eventFilter(watched, event);
}
