#include "Support/X11Windows.h"

#include <cstdlib>
#include <cstring>
#include <xcb/xcbext.h>

namespace tandrel::test {

X11Windows::X11Windows()
    : m_connection(m_display.connection())
    , m_root(m_display.root())
    , m_screenNumber(m_display.number())
{
}

X11Windows::~X11Windows() = default;

QList<xcb_window_t> X11Windows::children(xcb_window_t window)
{
    QList<xcb_window_t> found;
    auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    if (!tree)
        return found;
    const xcb_window_t *list = xcb_query_tree_children(tree);
    // Bottom to top, as the server stacks them.
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        found.append(list[i]);
    std::free(tree);
    return found;
}

std::optional<QByteArray> X11Windows::property(xcb_window_t window, const char *name)
{
    auto *atom = xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 1, uint16_t(std::strlen(name)), name), nullptr);
    if (!atom)
        return std::nullopt;
    const xcb_atom_t id = atom->atom;
    std::free(atom);
    if (id == XCB_ATOM_NONE)
        return std::nullopt;
    auto *reply = xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, id, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QByteArray> value;
    if (reply->type != XCB_ATOM_NONE)
        value = QByteArray(
            static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

QList<xcb_window_t> X11Windows::windowsOf(qint64 pid, const QString &title)
{
    QList<xcb_window_t> found;
    // Clients sit on the root or one or two levels inside a frame.
    QList<std::pair<xcb_window_t, int>> queue { { m_root, 0 } };
    while (!queue.isEmpty()) {
        const auto [window, depth] = queue.takeFirst();
        if (window != m_root) {
            const auto ownPid = property(window, "_NET_WM_PID");
            uint32_t value = 0;
            if (ownPid && ownPid->size() >= 4)
                std::memcpy(&value, ownPid->constData(), sizeof value);
            std::optional<QByteArray> name = property(window, "_NET_WM_NAME");
            if (!name)
                name = property(window, "WM_NAME");
            if (value == pid && name && QString::fromUtf8(*name) == title)
                found.append(window);
        }
        if (depth < 3) {
            for (const xcb_window_t child : children(window))
                queue.append({ child, depth + 1 });
        }
    }
    return found;
}

bool X11Windows::isViewable(xcb_window_t window)
{
    auto *attributes = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    if (!attributes)
        return false;
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

std::optional<QRect> X11Windows::rectOnScreen(xcb_window_t window)
{
    auto *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    auto *origin = xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr);
    std::optional<QRect> rect;
    if (geometry && origin)
        rect = QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
    std::free(geometry);
    std::free(origin);
    return rect;
}

xcb_window_t X11Windows::topLevelOf(xcb_window_t window)
{
    for (int depth = 0; depth < 16; ++depth) {
        auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree)
            return XCB_WINDOW_NONE;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == m_root || parent == XCB_WINDOW_NONE)
            return window;
        window = parent;
    }
    return XCB_WINDOW_NONE;
}

bool X11Windows::isAbove(xcb_window_t upper, xcb_window_t lower)
{
    const QList<xcb_window_t> stacking = children(m_root);
    const qsizetype upperAt = stacking.indexOf(topLevelOf(upper));
    const qsizetype lowerAt = stacking.indexOf(topLevelOf(lower));
    return upperAt >= 0 && lowerAt >= 0 && upperAt > lowerAt;
}

std::optional<QList<xcb_window_t>> X11Windows::stackOf(xcb_window_t window, xcb_window_t *parent)
{
    auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    if (!tree)
        return std::nullopt;
    if (parent)
        *parent = tree->parent;
    QList<xcb_window_t> found;
    const xcb_window_t *list = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
        found.append(list[i]);
    std::free(tree);
    return found;
}

std::optional<QRect> X11Windows::showing(xcb_window_t window)
{
    auto *attributes = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    // Gone since the tree was read, unmapped, or input only: it shows nothing.
    const bool shows = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE
        && attributes->_class != XCB_WINDOW_CLASS_INPUT_ONLY;
    std::free(attributes);
    if (!shows)
        return std::nullopt;
    auto *geometry = xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr);
    const auto inside = rectOnScreen(window);
    std::optional<QRect> shown;
    // The border is drawn outside the window's inside.
    if (geometry && inside) {
        const int border = geometry->border_width;
        shown = inside->adjusted(-border, -border, border, border);
    }
    std::free(geometry);
    return shown;
}

bool X11Windows::screenSaverOn()
{
    static xcb_extension_t saver = { "MIT-SCREEN-SAVER", 0 };
    // QueryInfo: its reply's second byte is the state (0 off, 1 on, 3 disabled).
    struct
    {
        uint8_t major, minor;
        uint16_t length;
        uint32_t drawable;
    } info { 0, 0, 0, m_root };
    const auto reply = m_display.request(&saver, 1, &info, sizeof info);
    return !reply || reply->size() < 2 || reply->at(1) == 1;
}

bool X11Windows::compositing()
{
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(m_screenNumber);
    auto *atom = xcb_intern_atom_reply(m_connection,
        xcb_intern_atom(m_connection, 0, uint16_t(selection.size()), selection.constData()), nullptr);
    if (!atom)
        return true;
    auto *owner = xcb_get_selection_owner_reply(
        m_connection, xcb_get_selection_owner(m_connection, atom->atom), nullptr);
    const bool owned = !owner || owner->owner != XCB_WINDOW_NONE;
    std::free(owner);
    std::free(atom);
    return owned;
}

bool X11Windows::foreignInside(
    xcb_window_t window, const QSet<xcb_window_t> &own, QList<QRect> &shown, int depth)
{
    const auto inside = stackOf(window);
    if (!inside || depth > 16)
        return false;
    for (const xcb_window_t child : *inside) {
        const auto area = showing(child);
        if (!area)
            continue;
        if (!own.contains(child))
            shown.append(*area);
        else if (!foreignInside(child, own, shown, depth + 1))
            return false;
    }
    return true;
}

std::optional<QList<QRect>> X11Windows::shownAbove(xcb_window_t window, const QSet<xcb_window_t> &own)
{
    if (m_root == XCB_WINDOW_NONE || xcb_connection_has_error(m_connection))
        return std::nullopt;
    // A compositing manager paints the screen from its own copies: what the
    // server stacks is not what shows.
    if (compositing())
        return std::nullopt;
    // The screen saver hides everything, whether or not the server draws it.
    if (screenSaverOn())
        return std::nullopt;
    QList<QRect> shown;
    // Windows inside ours that Qt did not make: another client's child lies over our painting.
    if (!foreignInside(window, own, shown, 0))
        return std::nullopt;
    // At every level up to the root, whatever is stacked above the way down to us.
    xcb_window_t at = window;
    for (int depth = 0; at != m_root; ++depth) {
        xcb_window_t parent = XCB_WINDOW_NONE;
        if (depth > 32 || !stackOf(at, &parent) || parent == XCB_WINDOW_NONE)
            return std::nullopt;
        const auto siblings = stackOf(parent);
        if (!siblings)
            return std::nullopt;
        const qsizetype position = siblings->indexOf(at);
        if (position < 0)
            return std::nullopt;
        for (qsizetype i = position + 1; i < siblings->size(); ++i) {
            if (const auto area = showing(siblings->at(i)))
                shown.append(*area);
        }
        at = parent;
    }
    return shown;
}

QRect X11Windows::screenArea() const
{
    const xcb_screen_t *screen = m_display.screen();
    return screen ? QRect(0, 0, screen->width_in_pixels, screen->height_in_pixels) : QRect();
}

std::optional<X11Windows::Cursor> X11Windows::cursor()
{
    static xcb_extension_t fixes = { "XFIXES", 0 };
    // The server answers a client only at the version it asked for.
    struct
    {
        uint8_t major, minor;
        uint16_t length;
        uint32_t clientMajor = 4, clientMinor = 0;
    } version {};
    if (!m_display.request(&fixes, 0, &version, sizeof version))
        return std::nullopt;
    struct
    {
        uint8_t major, minor;
        uint16_t length;
    } ask {};
    const auto reply = m_display.request(&fixes, 4, &ask, sizeof ask, true, true);
    if (!reply || reply->size() < 32)
        return std::nullopt;
    const auto field = [&](int at) {
        int16_t value = 0;
        std::memcpy(&value, reply->constData() + at, sizeof value);
        return value;
    };
    const int width = uint16_t(field(12)), height = uint16_t(field(14));
    if (reply->size() < 32 + 4 * qsizetype(width) * height)
        return std::nullopt;
    // Pixels are 32-bit ARGB, premultiplied, row by row.
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), reply->constData() + 32 + 4 * qsizetype(y) * width, 4 * size_t(width));
    return Cursor { QPoint(field(8) - field(16), field(10) - field(18)), image };
}

std::optional<QImage> X11Windows::shownPixels(const QRect &area)
{
    const xcb_screen_t *screen = m_display.screen();
    if (!screen || area.isEmpty() || !screenArea().contains(area) || xcb_connection_has_error(m_connection))
        return std::nullopt;
    // Only the common true-colour layout is read: 24 bits of colour in 32-bit
    // little-endian pixels, red on top. Anything else is not guessed at.
    const xcb_setup_t *setup = xcb_get_setup(m_connection);
    bool thirtyTwoBits = false;
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem; xcb_format_next(&formats)) {
        if (formats.data->depth == screen->root_depth)
            thirtyTwoBits = formats.data->bits_per_pixel == 32;
    }
    bool rgb = false;
    for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
        for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
             xcb_visualtype_next(&visuals)) {
            const xcb_visualtype_t *visual = visuals.data;
            if (visual->visual_id == screen->root_visual)
                rgb = visual->_class == XCB_VISUAL_CLASS_TRUE_COLOR && visual->red_mask == 0xff0000
                    && visual->green_mask == 0x00ff00 && visual->blue_mask == 0x0000ff;
        }
    }
    if (screen->root_depth != 24 || !thirtyTwoBits || !rgb
        || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return std::nullopt;
    auto *reply = xcb_get_image_reply(m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(area.x()), int16_t(area.y()),
            uint16_t(area.width()), uint16_t(area.height()), ~0u),
        nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QImage> pixels;
    const int bytes = xcb_get_image_data_length(reply);
    if (bytes == area.width() * area.height() * 4) {
        const QImage view(
            xcb_get_image_data(reply), area.width(), area.height(), area.width() * 4, QImage::Format_RGB32);
        pixels = view.copy();
    }
    std::free(reply);
    return pixels;
}

std::optional<QRect> X11Windows::workArea()
{
    const auto value = property(m_root, "_NET_WORKAREA");
    if (!value || value->size() < int(4 * sizeof(uint32_t)))
        return std::nullopt;
    uint32_t area[4];
    std::memcpy(area, value->constData(), sizeof area);
    return QRect(int(area[0]), int(area[1]), int(area[2]), int(area[3]));
}

std::optional<QSize> X11Windows::minimumSize(xcb_window_t window)
{
    // Flags, then x, y, width, height, then the minimum width and height.
    constexpr uint32_t programMinimumSize = 1u << 4;
    const auto value = property(window, "WM_NORMAL_HINTS");
    if (!value || value->size() < int(7 * sizeof(uint32_t)))
        return std::nullopt;
    uint32_t hints[7];
    std::memcpy(hints, value->constData(), sizeof hints);
    if (!(hints[0] & programMinimumSize))
        return std::nullopt;
    return QSize(int(hints[5]), int(hints[6]));
}

} // namespace tandrel::test
