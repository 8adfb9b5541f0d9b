// libatspi first: GLib headers must not see Qt's keyword macros.
#include <atspi/atspi.h>

#include "Platform/AtSpiFocusReader.h"

#include "Platform/AccessibleScale.h"
#include "Platform/Redactor.h"

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// Bounds for searches through an application's tree: a document with
// thousands of nodes must not stall the reader.
constexpr int focusSearchNodeBudget = 600;
constexpr int focusSearchMaxDepth = 40;
constexpr int wideNodeChildren = 250;
constexpr int pageAddressMaxDepth = 4;
constexpr int hitTestMaxDepth = 40;
constexpr int rowLabelMaxSiblings = 64;

struct ObjectUnref
{
    void operator()(gpointer object) const
    {
        if (object)
            g_object_unref(object);
    }
};
using AccessiblePtr = std::unique_ptr<AtspiAccessible, ObjectUnref>;
using StateSetPtr = std::unique_ptr<AtspiStateSet, ObjectUnref>;

std::optional<QString> takeText(gchar *text)
{
    if (!text)
        return std::nullopt;
    QString result = QString::fromUtf8(text);
    g_free(text);
    return result;
}

std::optional<QString> nonEmpty(std::optional<QString> text)
{
    return text && !text->isEmpty() ? text : std::nullopt;
}

bool hasState(AtspiAccessible *accessible, AtspiStateType state)
{
    StateSetPtr states(atspi_accessible_get_state_set(accessible));
    return states && atspi_state_set_contains(states.get(), state);
}

// The name of the first element that labels this one (a form's "Street"
// beside its entry): fields often have no name of their own.
std::optional<QString> labelledByName(AtspiAccessible *accessible)
{
    GArray *relations = atspi_accessible_get_relation_set(accessible, nullptr);
    if (!relations)
        return std::nullopt;
    std::optional<QString> name;
    for (guint i = 0; i < relations->len; ++i) {
        AtspiRelation *relation = g_array_index(relations, AtspiRelation *, i);
        if (!name && atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY) {
            for (gint t = 0; t < atspi_relation_get_n_targets(relation) && !name; ++t) {
                AccessiblePtr target(atspi_relation_get_target(relation, t));
                if (target)
                    name = nonEmpty(takeText(atspi_accessible_get_name(target.get(), nullptr)));
            }
        }
        g_object_unref(relation);
    }
    g_array_free(relations, TRUE);
    return name;
}

bool isField(AtspiRole role)
{
    return role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_PASSWORD_TEXT || role == ATSPI_ROLE_ENTRY
        || role == ATSPI_ROLE_SPIN_BUTTON || role == ATSPI_ROLE_COMBO_BOX;
}

std::optional<AtspiRect> extentsOf(AtspiAccessible *accessible)
{
    AtspiComponent *component = atspi_accessible_get_component_iface(accessible);
    if (!component)
        return std::nullopt;
    AtspiRect *rect = atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr);
    g_object_unref(component);
    if (!rect)
        return std::nullopt;
    const AtspiRect result = *rect;
    g_free(rect);
    if (result.width <= 0 || result.height <= 0)
        return std::nullopt;
    return result;
}

QRect toRect(const AtspiRect &rect)
{
    return QRect(rect.x, rect.y, rect.width, rect.height);
}

// Forms often set their labels beside their fields without relating them
// (zenity's forms): the label among the field's siblings that shares its row
// and ends left of it, the nearest one, is what a reader takes for its name.
std::optional<QString> rowLabelName(AtspiAccessible *field)
{
    const auto fieldRect = extentsOf(field);
    if (!fieldRect)
        return std::nullopt;
    AccessiblePtr parent(atspi_accessible_get_parent(field, nullptr));
    if (!parent)
        return std::nullopt;
    const int middle = fieldRect->y + fieldRect->height / 2;
    const int count = std::min(atspi_accessible_get_child_count(parent.get(), nullptr), rowLabelMaxSiblings);
    std::optional<QString> best;
    int bestRight = 0;
    for (int i = 0; i < count; ++i) {
        AccessiblePtr sibling(atspi_accessible_get_child_at_index(parent.get(), i, nullptr));
        if (!sibling || sibling.get() == field
            || atspi_accessible_get_role(sibling.get(), nullptr) != ATSPI_ROLE_LABEL
            || !hasState(sibling.get(), ATSPI_STATE_SHOWING))
            continue;
        const auto rect = extentsOf(sibling.get());
        if (!rect || middle < rect->y || middle >= rect->y + rect->height)
            continue;
        const int right = rect->x + rect->width;
        if (right > fieldRect->x || (best && right <= bestRight))
            continue;
        if (auto name = nonEmpty(takeText(atspi_accessible_get_name(sibling.get(), nullptr)))) {
            best = std::move(name);
            bestRight = right;
        }
    }
    return best;
}

AtspiAccessible *findFocused(AtspiAccessible *node, int depth, int &budget)
{
    if (budget-- <= 0 || depth > focusSearchMaxDepth)
        return nullptr;
    if (depth > 0 && hasState(node, ATSPI_STATE_FOCUSED))
        return static_cast<AtspiAccessible *>(g_object_ref(node));
    GError *error = nullptr;
    const int count = atspi_accessible_get_child_count(node, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    if (count > wideNodeChildren && hasState(node, ATSPI_STATE_MANAGES_DESCENDANTS))
        return nullptr;
    for (int i = 0; i < count && budget > 0; ++i) {
        AccessiblePtr child(atspi_accessible_get_child_at_index(node, i, nullptr));
        if (!child)
            continue;
        if (AtspiAccessible *found = findFocused(child.get(), depth + 1, budget))
            return found;
    }
    return nullptr;
}

std::optional<QString> findPageAddress(AtspiAccessible *node, int depth)
{
    if (AtspiDocument *document = atspi_accessible_get_document_iface(node)) {
        std::optional<QString> address;
        for (const char *key : { "DocURL", "URI" }) {
            gchar *value
                = atspi_document_get_document_attribute_value(document, const_cast<gchar *>(key), nullptr);
            address = nonEmpty(takeText(value));
            if (address)
                break;
        }
        g_object_unref(document);
        if (address)
            return address;
    }
    if (depth >= pageAddressMaxDepth)
        return std::nullopt;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count; ++i) {
        AccessiblePtr child(atspi_accessible_get_child_at_index(node, i, nullptr));
        if (!child)
            continue;
        if (auto address = findPageAddress(child.get(), depth + 1))
            return address;
    }
    return std::nullopt;
}

// A source that never fires: its prepare step runs once per loop iteration.
struct ConnectionKeeperSource
{
    GSource source;
    AtSpiFocusReader *reader;
};

gboolean neverDispatched(GSource *, GSourceFunc, gpointer)
{
    return G_SOURCE_CONTINUE;
}

} // namespace

int AtSpiFocusReader::keepConnectionsBeforePolling(GSource *source, int *timeout)
{
    reinterpret_cast<ConnectionKeeperSource *>(source)->reader->keepConnectionsOnThisThread();
    *timeout = -1;
    return FALSE;
}

AtSpiFocusReader::~AtSpiFocusReader()
{
    if (m_connectionKeeper) {
        g_source_destroy(m_connectionKeeper);
        g_source_unref(m_connectionKeeper);
    }
    if (m_desktop)
        g_object_unref(m_desktop);
    if (m_listener) {
        atspi_event_listener_deregister(m_listener, "object:state-changed:focused", nullptr);
        g_object_unref(m_listener);
    }
    if (m_lastSource)
        g_object_unref(m_lastSource);
}

QString AtSpiFocusReader::open(GMainContext *context, std::function<void()> focusChanged)
{
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") && qEnvironmentVariableIsEmpty("DISPLAY"))
        return QStringLiteral("The accessibility bus cannot be found (no session bus).");
    const int status = atspi_init();
    if (status != 0 && status != 1)
        return QStringLiteral("The accessibility bus (AT-SPI) is not reachable.");
    atspi_set_main_context(context);
    m_context = context;
    // libatspi opens a private connection to each application it meets and
    // serves it from the global default context, which Qt runs on the GUI
    // thread: that thread would then read replies meant for this one and run
    // libatspi (not thread-safe) alongside it, until libdbus aborts the whole
    // program. Each loop iteration moves such connections onto this context.
    m_desktop = atspi_get_desktop(0);
    static GSourceFuncs keeperFuncs = { &AtSpiFocusReader::keepConnectionsBeforePolling, nullptr,
        neverDispatched, nullptr, nullptr, nullptr };
    m_connectionKeeper = g_source_new(&keeperFuncs, sizeof(ConnectionKeeperSource));
    reinterpret_cast<ConnectionKeeperSource *>(m_connectionKeeper)->reader = this;
    g_source_attach(m_connectionKeeper, context);
    // A hung application must not hold a snapshot for long.
    atspi_set_timeout(250, 1000);
    m_focusChanged = std::move(focusChanged);
    m_listener = atspi_event_listener_new(&AtSpiFocusReader::onFocusEvent, this, nullptr);
    GError *error = nullptr;
    if (!atspi_event_listener_register(m_listener, "object:state-changed:focused", &error)) {
        QString reason = QStringLiteral("The accessibility bus refused focus events");
        if (error) {
            reason += QStringLiteral(": ") + QString::fromUtf8(error->message);
            g_error_free(error);
        }
        g_object_unref(m_listener);
        m_listener = nullptr;
        return reason + QLatin1Char('.');
    }
    return {};
}

void AtSpiFocusReader::onFocusEvent(AtspiEvent *event, void *self)
{
    if (event->source)
        static_cast<AtSpiFocusReader *>(self)->focusEvent(event->source, event->detail1 == 1);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

void AtSpiFocusReader::keepConnectionsOnThisThread()
{
    const auto keep = [this](AtspiAccessible *accessible) {
        if (accessible && accessible->parent.app && accessible->parent.app->bus)
            atspi_dbus_connection_setup_with_g_main(accessible->parent.app->bus, m_context);
    };
    if (m_desktop && m_desktop->children) {
        for (guint i = 0; i < m_desktop->children->len; ++i)
            keep(static_cast<AtspiAccessible *>(g_ptr_array_index(m_desktop->children, i)));
    }
    keep(m_lastSource);
}

void AtSpiFocusReader::focusEvent(AtspiAccessible *source, bool gained)
{
    if (!gained) {
        if (source != m_lastSource)
            return;
        g_object_unref(m_lastSource);
        m_lastSource = nullptr;
        m_last.reset();
    } else {
        if (m_lastSource)
            g_object_unref(m_lastSource);
        m_lastSource = static_cast<AtspiAccessible *>(g_object_ref(source));
        m_last = Focus { qint64(atspi_accessible_get_process_id(source, nullptr)), describe(source) };
    }
    if (m_focusChanged)
        m_focusChanged();
}

FocusedElement AtSpiFocusReader::describe(AtspiAccessible *accessible)
{
    FocusedElement element;
    GError *error = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible, &error);
    const bool roleKnown = !error;
    if (error) {
        g_error_free(error);
        error = nullptr;
    } else {
        element.role = nonEmpty(takeText(atspi_role_get_name(role)));
        element.isSecure = role == ATSPI_ROLE_PASSWORD_TEXT;
    }
    // AT-SPI has no "absent" name or description: empty means none.
    auto name = nonEmpty(takeText(atspi_accessible_get_name(accessible, nullptr)));
    if (!name)
        name = labelledByName(accessible);
    const auto description = nonEmpty(takeText(atspi_accessible_get_description(accessible, nullptr)));
    if (!name && !description && roleKnown && isField(role))
        name = rowLabelName(accessible);
    std::optional<QString> placeholder;
    if (!name && !description) {
        if (GHashTable *attributes = atspi_accessible_get_attributes(accessible, nullptr)) {
            if (const auto *value
                = static_cast<const gchar *>(g_hash_table_lookup(attributes, "placeholder-text")))
                placeholder = QString::fromUtf8(value);
            g_hash_table_unref(attributes);
        }
    }
    element.label = Redactor::label(name, description, placeholder);
    return element;
}

AtspiAccessible *AtSpiFocusReader::applicationOf(qint64 pid)
{
    AccessiblePtr desktop(atspi_get_desktop(0));
    if (!desktop)
        return nullptr;
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        AccessiblePtr application(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (application && qint64(atspi_accessible_get_process_id(application.get(), nullptr)) == pid)
            return application.release();
    }
    return nullptr;
}

AtspiAccessible *AtSpiFocusReader::activeFrameOf(AtspiAccessible *application)
{
    const int count = atspi_accessible_get_child_count(application, nullptr);
    AccessiblePtr first;
    for (int i = 0; i < count; ++i) {
        AccessiblePtr frame(atspi_accessible_get_child_at_index(application, i, nullptr));
        if (!frame)
            continue;
        if (hasState(frame.get(), ATSPI_STATE_ACTIVE))
            return frame.release();
        if (!first)
            first = std::move(frame);
    }
    return first.release();
}

std::optional<FocusedElement> AtSpiFocusReader::focusedElementOf(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    // The element that reported focus last, when it still has it, saves a search.
    if (m_last && m_last->pid == pid && m_lastSource && hasState(m_lastSource, ATSPI_STATE_FOCUSED)) {
        m_last->element = describe(m_lastSource);
        return m_last->element;
    }
    AccessiblePtr application(applicationOf(pid));
    if (!application)
        return std::nullopt;
    int budget = focusSearchNodeBudget;
    AccessiblePtr frame(activeFrameOf(application.get()));
    AccessiblePtr focused(frame ? findFocused(frame.get(), 1, budget) : nullptr);
    if (!focused)
        focused.reset(findFocused(application.get(), 0, budget));
    if (!focused)
        return std::nullopt;
    // Followed from now on as if it had reported its focus.
    if (m_lastSource)
        g_object_unref(m_lastSource);
    m_lastSource = focused.release();
    m_last = Focus { pid, describe(m_lastSource) };
    return m_last->element;
}

std::optional<QString> AtSpiFocusReader::pageAddressOf(qint64 pid)
{
    if (pid <= 0)
        return std::nullopt;
    AccessiblePtr application(applicationOf(pid));
    if (!application)
        return std::nullopt;
    AccessiblePtr frame(activeFrameOf(application.get()));
    return frame ? findPageAddress(frame.get(), 0) : std::nullopt;
}

bool AtSpiFocusReader::isOnBus(qint64 pid)
{
    if (pid <= 0)
        return false;
    AccessiblePtr application(applicationOf(pid));
    return application != nullptr;
}

std::optional<FocusedElement> AtSpiFocusReader::elementAt(qint64 pid, QPoint point,
    const std::vector<AccessibleScale::OnScreen> &windowOnScreen, const std::optional<QString> &windowTitle)
{
    if (pid <= 0)
        return std::nullopt;
    AccessiblePtr application(applicationOf(pid));
    if (!application)
        return std::nullopt;
    // The window X named, when the application shows one of that title: the
    // others may lie under it at the same point. Else the active window
    // first: dialogs and menus may lie over other windows.
    std::vector<AccessiblePtr> named, others;
    AccessiblePtr active(activeFrameOf(application.get()));
    const int count = atspi_accessible_get_child_count(application.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        AccessiblePtr window(atspi_accessible_get_child_at_index(application.get(), i, nullptr));
        if (!window || !hasState(window.get(), ATSPI_STATE_SHOWING))
            continue;
        if (windowTitle
            && nonEmpty(takeText(atspi_accessible_get_name(window.get(), nullptr))) == windowTitle)
            named.push_back(std::move(window));
        else if (window.get() == active.get())
            others.insert(others.begin(), std::move(window));
        else
            others.push_back(std::move(window));
    }
    // Only a window that is the X window clicked, in size and place at one
    // factor, is asked, and in its own units. One counted from its own corner
    // only where none counts from the screen's: another window of the same
    // size may truly lie at the screen's corner.
    struct Candidate
    {
        AtspiAccessible *window;
        QRect extents;
        AccessibleScale scale;
    };
    std::vector<Candidate> candidates;
    for (const AccessiblePtr &window : named.empty() ? others : named) {
        const auto extents = extentsOf(window.get());
        if (!extents)
            continue;
        if (const auto scale = AccessibleScale::between(toRect(*extents), windowOnScreen))
            candidates.push_back({ window.get(), toRect(*extents), *scale });
    }
    std::stable_partition(candidates.begin(), candidates.end(),
        [](const Candidate &candidate) { return !candidate.scale.countsFromWindow(); });
    for (const Candidate &candidate : candidates) {
        const QPoint at = candidate.scale.toApplication(point);
        if (!candidate.extents.contains(at))
            continue;
        AccessiblePtr current(static_cast<AtspiAccessible *>(g_object_ref(candidate.window)));
        for (int depth = 0; depth < hitTestMaxDepth; ++depth) {
            AtspiComponent *component = atspi_accessible_get_component_iface(current.get());
            if (!component)
                break;
            AtspiAccessible *child = atspi_component_get_accessible_at_point(
                component, at.x(), at.y(), ATSPI_COORD_TYPE_SCREEN, nullptr);
            g_object_unref(component);
            if (!child)
                break;
            if (child == current.get()) {
                g_object_unref(child);
                break;
            }
            current.reset(child);
        }
        if (current.get() == candidate.window)
            continue;
        // An element that does not hold the point for certain may be the
        // neighbour of the control clicked: no name beats a wrong one.
        const auto found = extentsOf(current.get());
        if (!found || !candidate.scale.holdsCertainly(toRect(*found), point))
            return std::nullopt;
        return describe(current.get());
    }
    return std::nullopt;
}
