#include "Platform/X11ClickTargetFinder.h"

#include "Platform/X11WindowReader.h"

X11ClickTargetFinder::X11ClickTargetFinder(
    xcb_connection_t *connection, xcb_window_t root, X11WindowReader &windows)
    : m_stack(connection, root)
    , m_windows(windows)
{
}

void X11ClickTargetFinder::open()
{
    m_stack.open();
}

void X11ClickTargetFinder::apply(const xcb_generic_event_t *event)
{
    if (!m_stack.apply(event))
        return;
    xcb_window_t mapped = XCB_WINDOW_NONE;
    if (m_stack.isMapNotify(event, mapped)) {
        if (auto facts = read(mapped))
            m_facts[mapped] = std::move(*facts);
    }
    if ((event->response_type & 0x7f) == XCB_DESTROY_NOTIFY)
        m_facts.erase(reinterpret_cast<const xcb_destroy_notify_event_t *>(event)->window);
}

std::optional<X11ClickTargetFinder::Facts> X11ClickTargetFinder::read(xcb_window_t window)
{
    const auto client = m_windows.clientOf(window);
    if (!client)
        return std::nullopt;
    Facts facts { m_windows.application(*client), m_windows.title(*client) };
    // A window that went while it was read answered only in part (a name
    // without its title): nothing read then replaces what was read whole.
    if (!m_windows.rectOnRoot(*client))
        return std::nullopt;
    return facts;
}

ClickTarget X11ClickTargetFinder::at(int x, int y, xcb_window_t windowNow)
{
    ClickTarget target;
    const auto window = m_stack.windowAt(x, y);
    if (!window) {
        target.onDesktop = true;
        target.stillThere = windowNow == XCB_WINDOW_NONE;
        return target;
    }
    target.window = *window;
    target.stillThere = windowNow == *window;
    // Read again while it exists: the title may have changed since it appeared.
    if (target.stillThere) {
        if (auto facts = read(*window))
            m_facts[*window] = std::move(*facts);
    }
    const auto known = m_facts.find(*window);
    if (known != m_facts.end()) {
        target.application = known->second.application;
        target.title = known->second.title;
    }
    return target;
}
