#include "Platform/X11OwnMenus.h"

#include <QDateTime>

#include <cstdlib>
#include <cstring>
#include <vector>

X11OwnMenus::X11OwnMenus(xcb_connection_t *connection, xcb_window_t root, qint64 ownProcess)
    : m_connection(connection)
    , m_root(root)
    , m_ownProcess(ownProcess)
{
    m_netWmPid = intern("_NET_WM_PID");
    m_windowType = intern("_NET_WM_WINDOW_TYPE");
    for (const char *type : { "_NET_WM_WINDOW_TYPE_POPUP_MENU", "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
             "_NET_WM_WINDOW_TYPE_MENU", "_NET_WM_WINDOW_TYPE_COMBO" }) {
        if (const xcb_atom_t atom = intern(type); atom != XCB_ATOM_NONE)
            m_menuTypes.insert(atom);
    }
}

xcb_atom_t X11OwnMenus::intern(const char *name)
{
    auto *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

void X11OwnMenus::open()
{
    m_showing.clear();
    m_othersShowing.clear();
    m_recentOtherMaps.clear();
    auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, m_root), nullptr);
    if (!tree)
        return;
    const xcb_window_t *children = xcb_query_tree_children(tree);
    std::vector<xcb_window_t> windows(children, children + xcb_query_tree_children_length(tree));
    std::free(tree);
    for (const xcb_window_t window : windows) {
        auto *attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool shown
            = attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED && attributes->override_redirect;
        std::free(attributes);
        if (!shown)
            continue;
        const Menu kind = menuKind(window);
        if (kind == Menu::own)
            m_showing.insert(window);
        else if (kind == Menu::other)
            noteOtherMapped(window);
    }
}

X11OwnMenus::Menu X11OwnMenus::menuKind(xcb_window_t window)
{
    const auto pidCookie = xcb_get_property(m_connection, 0, window, m_netWmPid, XCB_ATOM_CARDINAL, 0, 1);
    const auto typeCookie = xcb_get_property(m_connection, 0, window, m_windowType, XCB_ATOM_ATOM, 0, 16);
    auto *pid = xcb_get_property_reply(m_connection, pidCookie, nullptr);
    auto *type = xcb_get_property_reply(m_connection, typeCookie, nullptr);
    bool own = false;
    if (pid && pid->format == 32 && xcb_get_property_value_length(pid) >= 4) {
        uint32_t value;
        std::memcpy(&value, xcb_get_property_value(pid), sizeof value);
        own = qint64(value) == m_ownProcess;
    }
    bool menu = false;
    if (type && type->format == 32) {
        const auto *types = static_cast<const xcb_atom_t *>(xcb_get_property_value(type));
        const int count = xcb_get_property_value_length(type) / 4;
        for (int i = 0; i < count && !menu; ++i)
            menu = m_menuTypes.count(types[i]) > 0;
    }
    std::free(pid);
    std::free(type);
    if (!menu)
        return Menu::none;
    return own ? Menu::own : Menu::other;
}

void X11OwnMenus::apply(const xcb_generic_event_t *event)
{
    switch (event->response_type & 0x7f) {
    case XCB_MAP_NOTIFY: {
        const auto *map = reinterpret_cast<const xcb_map_notify_event_t *>(event);
        // A menu bypasses the window manager; read while it exists.
        if (map->event != m_root || !map->override_redirect)
            break;
        const Menu kind = menuKind(map->window);
        if (kind == Menu::own)
            m_showing.insert(map->window);
        else if (kind == Menu::other)
            noteOtherMapped(map->window);
        break;
    }
    case XCB_UNMAP_NOTIFY: {
        const auto *unmap = reinterpret_cast<const xcb_unmap_notify_event_t *>(event);
        if (unmap->event == m_root) {
            m_showing.erase(unmap->window);
            m_othersShowing.erase(unmap->window);
        }
        break;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto *destroy = reinterpret_cast<const xcb_destroy_notify_event_t *>(event);
        if (destroy->event == m_root) {
            m_showing.erase(destroy->window);
            m_othersShowing.erase(destroy->window);
        }
        break;
    }
    default:
        break;
    }
}

void X11OwnMenus::noteOtherMapped(xcb_window_t window)
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    m_othersShowing.insert_or_assign(window, now);
    m_recentOtherMaps.emplace_back(window, now);
    while (m_recentOtherMaps.size() > 32)
        m_recentOtherMaps.pop_front();
}

bool X11OwnMenus::hostDrawnShowing(qint64 aboutToShowMs) const
{
    if (aboutToShowMs <= 0)
        return false;
    // The host's menu is the first mapped about then; one word names one menu.
    for (const auto &[window, mappedAtMs] : m_recentOtherMaps) {
        if (mappedAtMs < aboutToShowMs - hostMenuEarlyMs || mappedAtMs > aboutToShowMs + hostMenuLateMs)
            continue;
        const auto showing = m_othersShowing.find(window);
        return showing != m_othersShowing.end() && showing->second == mappedAtMs;
    }
    return false;
}
