#pragma once

#include <QObject>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <functional>

namespace tandrel::test {

// Runs then once, from the event loop, as soon as condition holds: a helper
// process says "ready" (or a test acts) at that state, never after a guessed
// while. Looks again every few milliseconds for as long as context lives.
inline void whenTrue(QObject *context, std::function<bool()> condition, std::function<void()> then)
{
    auto *look = new QTimer(context);
    look->setInterval(5);
    QObject::connect(
        look, &QTimer::timeout, context, [look, condition = std::move(condition), then = std::move(then)] {
            if (!condition())
                return;
            look->stop();
            look->deleteLater();
            then();
        });
    look->start();
}

// Whether the window is on the screen: mapped, exposed, and placed by the
// window manager (Qt knows where its frame is).
inline bool isShownOnScreen(QWidget &window)
{
    const QWindow *handle = window.windowHandle();
    return window.isVisible() && handle && handle->isExposed();
}

} // namespace tandrel::test
