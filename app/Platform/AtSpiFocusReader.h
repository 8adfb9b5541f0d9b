#pragma once

#include "Platform/AccessibleScale.h"
#include "Platform/FocusedElement.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <optional>
#include <vector>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _GMainContext GMainContext;
typedef struct _GSource GSource;

// The focused element through the accessibility bus (libatspi): followed from
// focus events as they come, and asked of an application directly when a
// snapshot needs the present answer. Reads role and label only, never a value
// or text. Not thread-safe: every call, and the events, on the one thread
// whose GLib main context is given to open().
class AtSpiFocusReader
{
public:
    struct Focus
    {
        qint64 pid = 0;
        FocusedElement element;
    };

    AtSpiFocusReader() = default;
    ~AtSpiFocusReader();
    AtSpiFocusReader(const AtSpiFocusReader &) = delete;
    AtSpiFocusReader &operator=(const AtSpiFocusReader &) = delete;

    // Connects to the accessibility bus; the reason when that is impossible.
    QString open(GMainContext *context, std::function<void()> focusChanged);

    // The element that last reported gaining focus, with its process.
    std::optional<Focus> lastFocus() const { return m_last; }

    // Asks the application with this process id which element has the focus
    // (and follows it from then on). Nothing when none does or the application
    // did not answer.
    std::optional<FocusedElement> focusedElementOf(qint64 pid);
    // The first page address in the active window of that application, four
    // levels deep at most ("DocURL" or "URI" of a document).
    std::optional<QString> pageAddressOf(qint64 pid);
    // Whether an application with this process id is on the accessibility bus.
    bool isOnBus(qint64 pid);
    // The deepest element under a root point in the window of that
    // application that X shows at `windowOnScreen` (its client's rectangle,
    // then its frame's; the window itself does not count), searched in its
    // windows of that title when it shows any. The point is converted to the
    // application's own units first (AccessibleScale). Nothing when the
    // application is not on the bus or exposes nothing there, when none of its
    // windows is that X window at a factor that can be told, or when the
    // element found does not hold the point for certain (a pixel at the seam
    // of two controls names neither).
    std::optional<FocusedElement> elementAt(qint64 pid, QPoint point,
        const std::vector<AccessibleScale::OnScreen> &windowOnScreen,
        const std::optional<QString> &windowTitle = std::nullopt);

    static FocusedElement describe(AtspiAccessible *accessible);

private:
    static void onFocusEvent(AtspiEvent *event, void *self);
    static int keepConnectionsBeforePolling(GSource *source, int *timeout);
    void keepConnectionsOnThisThread();
    void focusEvent(AtspiAccessible *source, bool gained);
    AtspiAccessible *applicationOf(qint64 pid);
    AtspiAccessible *activeFrameOf(AtspiAccessible *application);

    GMainContext *m_context = nullptr;
    AtspiAccessible *m_desktop = nullptr;
    GSource *m_connectionKeeper = nullptr;
    AtspiEventListener *m_listener = nullptr;
    AtspiAccessible *m_lastSource = nullptr;
    std::optional<Focus> m_last;
    std::function<void()> m_focusChanged;
};
