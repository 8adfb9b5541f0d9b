#include "Support/XcbScreen.h"

#include <cstdlib>
#include <sys/uio.h>
#include <xcb/xcbext.h>

namespace tandrel::test {

XcbScreen::XcbScreen()
{
    m_connection = xcb_connect(nullptr, &m_number);
    if (xcb_connection_has_error(m_connection))
        return;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < m_number && screens.rem; ++i)
        xcb_screen_next(&screens);
    if (screens.rem)
        m_screen = screens.data;
}

XcbScreen::~XcbScreen()
{
    // Even a failed connection is an object to free.
    xcb_disconnect(m_connection);
}

std::optional<QByteArray> XcbScreen::request(
    xcb_extension_t *extension, uint8_t minor, void *body, size_t size, bool replied, bool whole)
{
    if (!m_screen)
        return std::nullopt;
    const xcb_query_extension_reply_t *present = xcb_get_extension_data(m_connection, extension);
    if (!present || !present->present)
        return std::nullopt;
    xcb_protocol_request_t what = { 2, extension, minor, uint8_t(!replied) };
    // The library writes its own header into the two parts before the body.
    iovec parts[4];
    parts[2].iov_base = body;
    parts[2].iov_len = size;
    parts[3].iov_base = nullptr;
    parts[3].iov_len = -size & 3;
    const unsigned sequence = xcb_send_request(m_connection, XCB_REQUEST_CHECKED, parts + 2, &what);
    if (!replied) {
        xcb_generic_error_t *error = xcb_request_check(m_connection, { sequence });
        const bool taken = !error;
        std::free(error);
        return taken ? std::optional<QByteArray>(QByteArray()) : std::nullopt;
    }
    xcb_generic_error_t *error = nullptr;
    // The server's reply or its error: what was asked, not the clock.
    void *reply = xcb_wait_for_reply(m_connection, sequence, &error);
    std::free(error);
    if (!reply)
        return std::nullopt;
    // The reply's length counts the four-byte words past its first 32 bytes.
    const uint32_t words = static_cast<const xcb_generic_reply_t *>(reply)->length;
    QByteArray bytes(static_cast<const char *>(reply), whole ? 32 + 4 * qsizetype(words) : 32);
    std::free(reply);
    return bytes;
}

} // namespace tandrel::test
