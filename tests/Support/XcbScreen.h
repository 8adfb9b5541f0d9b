#pragma once

#include <QByteArray>

#include <optional>
#include <xcb/xcb.h>

namespace tandrel::test {

// A connection of its own to the display $DISPLAY names, and that display's
// screen: what every helper that talks to the X server by itself starts from.
// The connection ends with this object, and the windows made on it go too.
class XcbScreen
{
public:
    XcbScreen();
    ~XcbScreen();
    XcbScreen(const XcbScreen &) = delete;
    XcbScreen &operator=(const XcbScreen &) = delete;

    // False when no server answered: then there is no screen and no root.
    bool connected() const { return m_screen != nullptr; }
    xcb_connection_t *connection() const { return m_connection; }
    const xcb_screen_t *screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen ? m_screen->root : xcb_window_t(XCB_WINDOW_NONE); }
    int number() const { return m_number; }

    // A request of an extension the library has no binding for: `body`
    // starts with four bytes the library fills (opcodes and length). Gives the
    // 32 bytes of the reply (all of it when `whole`), or none for a request
    // without one, once the server has taken it; nothing when the extension
    // is missing or the server answers with an error. `extension` lives as
    // long as the program.
    std::optional<QByteArray> request(xcb_extension_t *extension, uint8_t minor, void *body, size_t size,
        bool replied = true, bool whole = false);

private:
    xcb_connection_t *m_connection = nullptr;
    const xcb_screen_t *m_screen = nullptr;
    int m_number = 0;
};

} // namespace tandrel::test
