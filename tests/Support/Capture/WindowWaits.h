#pragma once

#include "Support/Capture/WaitUntil.h"

#include <QWidget>
#include <QWindow>

#include <source_location>

namespace tandrel::test {

// A window shown on screen, or given the keyboard, waited for through the
// shared wait: the suite's switch answers it like any other, so a run can
// show whether its answer decides the test (Qt's own waits for a window
// cannot be told to answer). The looks are Qt's: the native window exposed,
// or active.
inline QWindow *nativeWindowOf(QWidget *widget)
{
    return widget ? widget->window()->windowHandle() : nullptr;
}

inline QWindow *nativeWindowOf(QWindow *window)
{
    return window;
}

// The shared wait until the native window of shown passes look.
template <class Shown, class Look>
[[nodiscard]] bool waitUntilWindow(Shown *shown, Look look, int timeoutMs, const std::source_location &where)
{
    return waitUntil([&] {
        QWindow *window = nativeWindowOf(shown);
        return window && look(*window);
    },
        timeoutMs, where);
}

template <class Shown>
[[nodiscard]] bool waitUntilExposed(Shown *shown, int timeoutMs = 5000,
    const std::source_location &where = std::source_location::current())
{
    return waitUntilWindow(shown, [](const QWindow &window) { return window.isExposed(); }, timeoutMs, where);
}

template <class Shown>
[[nodiscard]] bool waitUntilActive(Shown *shown, int timeoutMs = 5000,
    const std::source_location &where = std::source_location::current())
{
    return waitUntilWindow(shown, [](const QWindow &window) { return window.isActive(); }, timeoutMs, where);
}

} // namespace tandrel::test
