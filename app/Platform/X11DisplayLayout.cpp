#include "Platform/X11DisplayLayout.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <vector>

namespace {

struct Monitor
{
    QRect rect;
    bool primary = false;
};

struct Connection
{
    xcb_connection_t *connection = nullptr;
    xcb_screen_t *screen = nullptr;
    ~Connection()
    {
        if (connection)
            xcb_disconnect(connection);
    }
};

bool open(Connection &c, const QByteArray &displayName)
{
    int screenNumber = 0;
    c.connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(c.connection))
        return false;
    auto it = xcb_setup_roots_iterator(xcb_get_setup(c.connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    c.screen = it.rem ? it.data : nullptr;
    return c.screen != nullptr;
}

std::vector<Monitor> monitors(xcb_connection_t *connection, const xcb_screen_t *screen)
{
    std::vector<Monitor> result;
    const xcb_query_extension_reply_t *randr = xcb_get_extension_data(connection, &xcb_randr_id);
    if (randr && randr->present) {
        auto cookie = xcb_randr_get_monitors(connection, screen->root, 1);
        std::unique_ptr<xcb_randr_get_monitors_reply_t, decltype(&std::free)> reply(
            xcb_randr_get_monitors_reply(connection, cookie, nullptr), &std::free);
        if (reply) {
            for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
                 xcb_randr_monitor_info_next(&it)) {
                const auto *info = it.data;
                if (info->width > 0 && info->height > 0)
                    result.push_back(
                        { QRect(info->x, info->y, info->width, info->height), info->primary != 0 });
            }
        }
    }
    if (result.empty())
        result.push_back({ QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels), true });
    return result;
}

QRect primaryOf(const std::vector<Monitor> &list)
{
    for (const auto &monitor : list) {
        if (monitor.primary)
            return monitor.rect;
    }
    return list.front().rect;
}

} // namespace

namespace X11DisplayLayout {

std::optional<QRect> primaryScreen(const QByteArray &displayName)
{
    Connection c;
    if (!open(c, displayName))
        return std::nullopt;
    return primaryOf(monitors(c.connection, c.screen));
}

std::optional<QRect> screenContaining(const QPoint &point, const QByteArray &displayName)
{
    Connection c;
    if (!open(c, displayName))
        return std::nullopt;
    const auto list = monitors(c.connection, c.screen);
    for (const auto &monitor : list) {
        if (monitor.rect.contains(point))
            return monitor.rect;
    }
    return primaryOf(list);
}

std::vector<QRect> monitorsOf(xcb_connection_t *connection, const xcb_screen_t *screen)
{
    std::vector<QRect> rects;
    for (const auto &monitor : monitors(connection, screen))
        rects.push_back(monitor.rect);
    return rects;
}

} // namespace X11DisplayLayout
