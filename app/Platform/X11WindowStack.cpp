#include "Platform/X11WindowStack.h"

#include <xcb/shape.h>

#include <algorithm>
#include <cstdlib>

X11WindowStack::X11WindowStack(xcb_connection_t *connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root)
{
}

void X11WindowStack::open()
{
    const xcb_query_extension_reply_t *shape = xcb_get_extension_data(m_connection, &xcb_shape_id);
    m_hasShape = shape && shape->present;
    // Selected before the tree is read: a change in between is then both in
    // the tree and in an event, and every event applies idempotently.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
    auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    const int count = xcb_query_tree_children_length(tree);
    std::vector<xcb_get_window_attributes_cookie_t> attributes;
    std::vector<xcb_get_geometry_cookie_t> geometries;
    for (int i = 0; i < count; ++i) {
        attributes.push_back(xcb_get_window_attributes(m_connection, children[i]));
        geometries.push_back(xcb_get_geometry(m_connection, children[i]));
    }
    m_windows.clear();
    for (int i = 0; i < count; ++i) {
        TopLevel window;
        window.id = children[i];
        auto *attribute = xcb_get_window_attributes_reply(m_connection, attributes[size_t(i)], nullptr);
        auto *geometry = xcb_get_geometry_reply(m_connection, geometries[size_t(i)], nullptr);
        if (attribute && geometry) {
            window.mapped = attribute->map_state != XCB_MAP_STATE_UNMAPPED;
            window.x = geometry->x;
            window.y = geometry->y;
            window.width = geometry->width + 2 * geometry->border_width;
            window.height = geometry->height + 2 * geometry->border_width;
            m_windows.push_back(window);
        }
        std::free(attribute);
        std::free(geometry);
    }
    std::free(tree);
    for (TopLevel &window : m_windows) {
        if (window.mapped)
            learnInputRegion(window);
    }
}

std::vector<X11WindowStack::TopLevel>::iterator X11WindowStack::find(xcb_window_t window)
{
    return std::find_if(
        m_windows.begin(), m_windows.end(), [window](const TopLevel &top) { return top.id == window; });
}

void X11WindowStack::addOnTop(const TopLevel &window)
{
    const auto existing = find(window.id);
    if (existing != m_windows.end())
        m_windows.erase(existing);
    m_windows.push_back(window);
}

void X11WindowStack::raiseAbove(xcb_window_t window, xcb_window_t sibling)
{
    const auto it = find(window);
    if (it == m_windows.end())
        return;
    const TopLevel moved = *it;
    m_windows.erase(it);
    if (sibling == XCB_WINDOW_NONE) {
        m_windows.insert(m_windows.begin(), moved);
        return;
    }
    const auto below = find(sibling);
    m_windows.insert(below == m_windows.end() ? m_windows.end() : below + 1, moved);
}

void X11WindowStack::readGeometry(TopLevel &window)
{
    auto *geometry
        = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window.id), nullptr);
    if (!geometry)
        return;
    window.width = geometry->width + 2 * geometry->border_width;
    window.height = geometry->height + 2 * geometry->border_width;
    std::free(geometry);
}

bool X11WindowStack::isMapNotify(const xcb_generic_event_t *event, xcb_window_t &window) const
{
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY)
        return false;
    const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
    if (map->event != m_root)
        return false;
    window = map->window;
    return true;
}

bool X11WindowStack::apply(const xcb_generic_event_t *event)
{
    switch (event->response_type & 0x7f) {
    case XCB_CREATE_NOTIFY: {
        const auto *create = reinterpret_cast<const xcb_create_notify_event_t *>(event);
        if (create->parent != m_root)
            return false;
        // A new window starts on top of its siblings, unmapped.
        addOnTop(TopLevel { create->window, create->x, create->y,
            create->width + 2 * create->border_width, create->height + 2 * create->border_width, false,
            false });
        return true;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroy = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (destroy->event != m_root)
            return false;
        const auto it = find(destroy->window);
        if (it != m_windows.end())
            m_windows.erase(it);
        return true;
    }
    case XCB_MAP_NOTIFY: {
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        if (map->event != m_root)
            return false;
        const auto it = find(map->window);
        if (it == m_windows.end())
            return false;
        it->mapped = true;
        learnInputRegion(*it);
        return true;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
        if (unmap->event != m_root)
            return false;
        const auto it = find(unmap->window);
        if (it != m_windows.end())
            it->mapped = false;
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto *configure = reinterpret_cast<const xcb_configure_notify_event_t *>(event);
        if (configure->event != m_root)
            return false;
        const auto it = find(configure->window);
        if (it == m_windows.end())
            return false;
        it->x = configure->x;
        it->y = configure->y;
        it->width = configure->width + 2 * configure->border_width;
        it->height = configure->height + 2 * configure->border_width;
        raiseAbove(configure->window, configure->above_sibling);
        return true;
    }
    case XCB_REPARENT_NOTIFY: {
        const auto *reparent = reinterpret_cast<const xcb_reparent_notify_event_t *>(event);
        if (reparent->event != m_root)
            return false;
        if (reparent->parent != m_root) {
            // Taken into a window manager's frame: no longer a top-level window.
            const auto it = find(reparent->window);
            if (it != m_windows.end())
                m_windows.erase(it);
            return true;
        }
        TopLevel window { reparent->window, reparent->x, reparent->y, 0, 0, false, false };
        readGeometry(window);
        addOnTop(window);
        return true;
    }
    case XCB_CIRCULATE_NOTIFY: {
        const auto *circulate = reinterpret_cast<const xcb_circulate_notify_event_t *>(event);
        if (circulate->event != m_root)
            return false;
        const auto it = find(circulate->window);
        if (it == m_windows.end())
            return false;
        const TopLevel moved = *it;
        m_windows.erase(it);
        if (circulate->place == XCB_PLACE_ON_TOP)
            m_windows.push_back(moved);
        else
            m_windows.insert(m_windows.begin(), moved);
        return true;
    }
    default:
        return false;
    }
}

void X11WindowStack::learnInputRegion(TopLevel &window)
{
    // Read while the window exists, for a press read after it has gone.
    const auto centre = inputRegionHolds(window, window.x + window.width / 2, window.y + window.height / 2);
    window.inputPassesThrough = centre && !*centre;
}

std::optional<bool> X11WindowStack::inputRegionHolds(const TopLevel &window, int x, int y)
{
    if (!m_hasShape)
        return true;
    auto *reply = xcb_shape_get_rectangles_reply(m_connection,
        xcb_shape_get_rectangles(m_connection, window.id, XCB_SHAPE_SK_INPUT), nullptr);
    if (!reply)
        return std::nullopt;
    // Relative to the window's origin; the outer corner is close enough for a
    // border the width of a few pixels at most.
    const int localX = x - window.x, localY = y - window.y;
    bool holds = false;
    const xcb_rectangle_t *rectangles = xcb_shape_get_rectangles_rectangles(reply);
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply) && !holds; ++i) {
        const xcb_rectangle_t &r = rectangles[i];
        holds = localX >= r.x && localX < r.x + int(r.width) && localY >= r.y && localY < r.y + int(r.height);
    }
    std::free(reply);
    return holds;
}

std::optional<xcb_window_t> X11WindowStack::windowAt(int x, int y)
{
    for (auto it = m_windows.rbegin(); it != m_windows.rend(); ++it) {
        TopLevel &window = *it;
        if (!window.mapped || x < window.x || y < window.y || x >= window.x + window.width
            || y >= window.y + window.height)
            continue;
        // Asked now while the window lives (its shape may change after it was mapped).
        if (const auto holds = inputRegionHolds(window, x, y))
            window.inputPassesThrough = !*holds;
        if (window.inputPassesThrough)
            continue;
        return window.id;
    }
    return std::nullopt;
}
