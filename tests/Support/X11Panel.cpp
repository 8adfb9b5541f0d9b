#include "Support/X11Panel.h"

#include "Support/Capture/WaitUntil.h"
#include "Support/X11Windows.h"

#include <cstdlib>
#include <cstring>

namespace tandrel::test {

X11Panel::X11Panel(int height)
    : m_connection(m_display.connection())
{
    const xcb_screen_t *screen = m_display.screen();
    if (!screen)
        return;
    const int width = screen->width_in_pixels;
    m_strip = QRect(0, screen->height_in_pixels - height, width, height);

    m_window = xcb_generate_id(m_connection);
    const uint32_t values[] = { screen->black_pixel };
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(m_strip.x()),
        int16_t(m_strip.y()), uint16_t(width), uint16_t(height), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
        screen->root_visual, XCB_CW_BACK_PIXEL, values);
    const xcb_atom_t dock = atom("_NET_WM_WINDOW_TYPE_DOCK");
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_WINDOW_TYPE"),
        XCB_ATOM_ATOM, 32, 1, &dock);
    // left, right, top, bottom, then each edge's start and end.
    const uint32_t strut[12] = { 0, 0, 0, uint32_t(height), 0, 0, 0, 0, 0, 0, 0, uint32_t(width - 1) };
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT_PARTIAL"),
        XCB_ATOM_CARDINAL, 32, 12, strut);
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, atom("_NET_WM_STRUT"),
        XCB_ATOM_CARDINAL, 32, 4, strut);
    const char name[] = "Panel";
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, m_window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
        sizeof name - 1, name);
    xcb_map_window(m_connection, m_window);
    xcb_flush(m_connection);
}

X11Panel::~X11Panel()
{
    if (m_window != XCB_WINDOW_NONE) {
        xcb_destroy_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
}

xcb_atom_t X11Panel::atom(const char *name)
{
    auto *reply = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t id = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return id;
}

bool X11Panel::waitUntilReserved()
{
    if (m_window == XCB_WINDOW_NONE)
        return false;
    X11Windows windows;
    return waitUntil([&] {
        const auto area = windows.workArea();
        return area && area->bottom() < m_strip.top();
    });
}

} // namespace tandrel::test
