#include "Platform/X11WindowReader.h"

#include "Platform/X11Text.h"

#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <deque>
#include <unistd.h>

namespace {

xcb_atom_t intern(xcb_connection_t *connection, const char *name)
{
    auto *reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

std::optional<QString> nonEmpty(const QString &text)
{
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

X11WindowReader::X11WindowReader(xcb_connection_t *connection, xcb_window_t root)
    : m_connection(connection)
    , m_root(root)
{
    m_netActiveWindow = intern(connection, "_NET_ACTIVE_WINDOW");
    m_netWmPid = intern(connection, "_NET_WM_PID");
    m_netWmName = intern(connection, "_NET_WM_NAME");
    m_netSupportingWmCheck = intern(connection, "_NET_SUPPORTING_WM_CHECK");
    m_utf8String = intern(connection, "UTF8_STRING");
    m_compoundText = intern(connection, "COMPOUND_TEXT");
    m_gtkFrameExtents = intern(connection, "_GTK_FRAME_EXTENTS");
    m_windowType = intern(connection, "_NET_WM_WINDOW_TYPE");
    m_windowTypeDock = intern(connection, "_NET_WM_WINDOW_TYPE_DOCK");
}

std::optional<QByteArray> X11WindowReader::property(xcb_window_t window, xcb_atom_t atom, xcb_atom_t type)
{
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    // 64 KiB of a title or class is plenty; longer values are cut, never trusted further.
    auto *reply = xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom, type, 0, 16384), nullptr);
    if (!reply)
        return std::nullopt;
    std::optional<QByteArray> value;
    if (reply->type != XCB_ATOM_NONE)
        value = QByteArray(
            static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return value;
}

std::optional<xcb_window_t> X11WindowReader::topLevelWithClass(xcb_window_t window)
{
    for (int depth = 0; window != XCB_WINDOW_NONE && window != m_root && depth < 32; ++depth) {
        if (property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING))
            return window;
        auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
        if (!tree)
            return std::nullopt;
        window = tree->parent;
        std::free(tree);
    }
    return std::nullopt;
}

std::optional<xcb_window_t> X11WindowReader::activeWindow()
{
    if (const auto value = property(m_root, m_netActiveWindow, XCB_ATOM_WINDOW)) {
        if (value->size() < int(sizeof(xcb_window_t)))
            return std::nullopt;
        xcb_window_t window;
        std::memcpy(&window, value->constData(), sizeof window);
        if (window == XCB_WINDOW_NONE)
            return std::nullopt;
        // Some window managers (openbox) leave the property naming a window
        // that was unmapped or destroyed while no other took the focus.
        if (isViewable(window))
            return window;
    }
    return focusedApplicationWindow();
}

std::optional<xcb_window_t> X11WindowReader::focusedApplicationWindow()
{
    auto *focus = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    if (!focus)
        return std::nullopt;
    const xcb_window_t focused = focus->focus;
    std::free(focus);
    if (focused == XCB_WINDOW_NONE || focused == XCB_INPUT_FOCUS_POINTER_ROOT || focused == m_root)
        return std::nullopt;
    if (focused == windowManagerWindow())
        return std::nullopt;
    return topLevelWithClass(focused);
}

std::optional<xcb_window_t> X11WindowReader::applicationWindowOf(xcb_window_t window)
{
    if (window == XCB_WINDOW_NONE || window == m_root || window == windowManagerWindow())
        return std::nullopt;
    if (const auto withClass = topLevelWithClass(window))
        return withClass;
    return clientOf(window);
}

bool X11WindowReader::isViewable(xcb_window_t window)
{
    auto *attributes = xcb_get_window_attributes_reply(
        m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
    if (!attributes)
        return false;
    const bool viewable = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

std::optional<xcb_window_t> X11WindowReader::windowManagerWindow()
{
    const auto value = property(m_root, m_netSupportingWmCheck, XCB_ATOM_WINDOW);
    if (!value || value->size() < int(sizeof(xcb_window_t)))
        return std::nullopt;
    xcb_window_t window;
    std::memcpy(&window, value->constData(), sizeof window);
    return window == XCB_WINDOW_NONE ? std::nullopt : std::optional<xcb_window_t>(window);
}

DesktopApplication X11WindowReader::application(xcb_window_t window)
{
    DesktopApplication application;
    if (const auto wmClass = property(window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING)) {
        // Two NUL-terminated strings: instance, then class.
        const QList<QByteArray> parts = wmClass->split('\0');
        if (!parts.isEmpty())
            application.wmClassInstance = nonEmpty(QString::fromLocal8Bit(parts.value(0)));
        if (parts.size() > 1)
            application.wmClassName = nonEmpty(QString::fromLocal8Bit(parts.value(1)));
    }
    if (const auto pid = processProperty(window))
        application.pid = *pid;
    std::optional<QString> executable;
    if (application.pid > 0) {
        const QString target = QFileInfo(QStringLiteral("/proc/%1/exe").arg(application.pid)).symLinkTarget();
        if (!target.isEmpty())
            executable = QFileInfo(target).fileName();
    }
    const auto entry = entries().match(application.wmClassInstance, application.wmClassName, executable);
    if (entry) {
        application.desktopId = entry->id;
        application.name = entry->name;
    }
    if (!application.name)
        application.name = application.wmClassName ? application.wmClassName : executable;
    return application;
}

std::optional<QString> X11WindowReader::title(xcb_window_t window)
{
    if (auto name = textProperty(window, m_netWmName))
        return name;
    return textProperty(window, XCB_ATOM_WM_NAME);
}

std::optional<QString> X11WindowReader::textProperty(xcb_window_t window, xcb_atom_t atom)
{
    if (atom == XCB_ATOM_NONE)
        return std::nullopt;
    // Asked for any type: asked for another than it has, the server answers with no bytes.
    auto *reply = xcb_get_property_reply(m_connection,
        xcb_get_property(m_connection, 0, window, atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 16384), nullptr);
    if (!reply)
        return std::nullopt;
    X11Text::Type type = X11Text::Type::other;
    if (reply->format == 8) {
        if (reply->type == m_utf8String)
            type = X11Text::Type::utf8String;
        else if (reply->type == XCB_ATOM_STRING)
            type = X11Text::Type::string;
        else if (reply->type == m_compoundText)
            type = X11Text::Type::compoundText;
    }
    const QByteArray bytes(
        static_cast<const char *>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    std::free(reply);
    return X11Text::decode(bytes, type);
}

std::optional<qint64> X11WindowReader::processProperty(xcb_window_t window)
{
    const auto pid = property(window, m_netWmPid, XCB_ATOM_CARDINAL);
    if (!pid || pid->size() < 4)
        return std::nullopt;
    uint32_t value;
    std::memcpy(&value, pid->constData(), sizeof value);
    return value > 0 ? std::optional<qint64>(value) : std::nullopt;
}

bool X11WindowReader::ownWindowEmbeddedUnderPointer(xcb_window_t topLevel)
{
    const qint64 self = ::getpid();
    xcb_window_t window = topLevel;
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 16; ++depth) {
        auto *pointer
            = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, window), nullptr);
        if (!pointer)
            return false;
        const xcb_window_t child = pointer->same_screen ? pointer->child : xcb_window_t(XCB_WINDOW_NONE);
        std::free(pointer);
        if (child == XCB_WINDOW_NONE)
            return false;
        if (processProperty(child) == self)
            return true;
        window = child;
    }
    return false;
}

xcb_window_t X11WindowReader::deepestUnderPointer(xcb_window_t topLevel)
{
    xcb_window_t window = topLevel;
    for (int depth = 0; window != XCB_WINDOW_NONE && depth < 16; ++depth) {
        auto *pointer
            = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, window), nullptr);
        const xcb_window_t child
            = pointer && pointer->same_screen ? pointer->child : xcb_window_t(XCB_WINDOW_NONE);
        std::free(pointer);
        if (child == XCB_WINDOW_NONE)
            break;
        window = child;
    }
    return window;
}

std::optional<xcb_window_t> X11WindowReader::parentOf(xcb_window_t window)
{
    auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, window), nullptr);
    if (!tree)
        return std::nullopt;
    const xcb_window_t parent = tree->parent;
    std::free(tree);
    return parent;
}

std::optional<qint64> X11WindowReader::owningProcess(xcb_window_t window)
{
    // Up to the root: the client itself, or a child window of a client.
    xcb_window_t topLevel = XCB_WINDOW_NONE;
    for (int depth = 0; window != XCB_WINDOW_NONE && window != m_root && depth < 32; ++depth) {
        if (const auto pid = processProperty(window))
            return pid;
        topLevel = window;
        const auto parent = parentOf(window);
        if (!parent)
            return std::nullopt;
        window = *parent;
    }
    if (topLevel == XCB_WINDOW_NONE)
        return std::nullopt;
    // Down from a frame: its client sits a level or two inside.
    std::deque<std::pair<xcb_window_t, int>> queue { { topLevel, 0 } };
    for (int visited = 0; !queue.empty() && visited < 64; ++visited) {
        const auto [current, depth] = queue.front();
        queue.pop_front();
        if (current != topLevel) {
            if (const auto pid = processProperty(current))
                return pid;
        }
        if (depth >= 3)
            continue;
        auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr);
        if (!tree)
            continue;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            queue.emplace_back(children[i], depth + 1);
        std::free(tree);
    }
    return std::nullopt;
}

std::optional<QRect> X11WindowReader::rectOnRoot(xcb_window_t window)
{
    const auto geometryCookie = xcb_get_geometry(m_connection, window);
    const auto placeCookie = xcb_translate_coordinates(m_connection, window, m_root, 0, 0);
    auto *geometry = xcb_get_geometry_reply(m_connection, geometryCookie, nullptr);
    auto *place = xcb_translate_coordinates_reply(m_connection, placeCookie, nullptr);
    std::optional<QRect> rect;
    // The inside's origin, less the border around it.
    if (geometry && place)
        rect = QRect(place->dst_x - geometry->border_width, place->dst_y - geometry->border_width,
            geometry->width + 2 * geometry->border_width, geometry->height + 2 * geometry->border_width);
    std::free(geometry);
    std::free(place);
    return rect;
}

bool X11WindowReader::isPanel(xcb_window_t topLevel)
{
    const xcb_window_t window = clientOf(topLevel).value_or(topLevel);
    for (const xcb_window_t candidate : { window, topLevel }) {
        const auto types = property(candidate, m_windowType, XCB_ATOM_ATOM);
        if (!types || m_windowTypeDock == XCB_ATOM_NONE)
            continue;
        for (int at = 0; at + int(sizeof(xcb_atom_t)) <= types->size(); at += int(sizeof(xcb_atom_t))) {
            xcb_atom_t type;
            std::memcpy(&type, types->constData() + at, sizeof type);
            if (type == m_windowTypeDock)
                return true;
        }
    }
    return false;
}

std::optional<QMargins> X11WindowReader::drawnMargins(xcb_window_t window)
{
    const auto value = property(window, m_gtkFrameExtents, XCB_ATOM_CARDINAL);
    if (!value || value->size() < 4 * int(sizeof(uint32_t)))
        return std::nullopt;
    // left, right, top, bottom
    uint32_t sides[4];
    std::memcpy(sides, value->constData(), sizeof sides);
    constexpr uint32_t widest = 1024;
    for (const uint32_t side : sides) {
        if (side > widest)
            return std::nullopt;
    }
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

std::optional<xcb_window_t> X11WindowReader::clientOf(xcb_window_t topLevel)
{
    std::deque<std::pair<xcb_window_t, int>> queue { { topLevel, 0 } };
    for (int visited = 0; !queue.empty() && visited < 64; ++visited) {
        const auto [current, depth] = queue.front();
        queue.pop_front();
        if (property(current, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING))
            return current;
        if (depth >= 3)
            continue;
        auto *tree = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, current), nullptr);
        if (!tree)
            continue;
        const xcb_window_t *children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i)
            queue.emplace_back(children[i], depth + 1);
        std::free(tree);
    }
    return std::nullopt;
}

std::optional<xcb_window_t> X11WindowReader::keyboardTarget()
{
    auto *focus = xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr);
    if (!focus)
        return std::nullopt;
    const xcb_window_t focused = focus->focus;
    std::free(focus);
    if (focused == XCB_WINDOW_NONE)
        return std::nullopt;
    if (focused != XCB_INPUT_FOCUS_POINTER_ROOT && focused != m_root)
        return focused;
    auto *pointer = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
    if (!pointer)
        return std::nullopt;
    const xcb_window_t child = pointer->child;
    std::free(pointer);
    return child == XCB_WINDOW_NONE ? std::nullopt : std::optional<xcb_window_t>(child);
}

const DesktopEntryIndex &X11WindowReader::entries()
{
    if (!m_entries)
        m_entries = DesktopEntryIndex::scan();
    return *m_entries;
}
