// libatspi first: GLib headers must not see Qt's keyword macros.
#include <atspi/atspi.h>

#include "Support/AccessibleElementLocator.h"

#include "Support/AccessibleApplications.h"
#include "Support/HelperProcess.h"

#include <QCoreApplication>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace tandrel::test {
namespace {

struct Wanted
{
    std::string role;
    std::string name;
};

bool matches(AtspiAccessible *node, const Wanted &wanted)
{
    if (!wanted.role.empty()) {
        gchar *role = atspi_accessible_get_role_name(node, nullptr);
        const bool sameRole = role && wanted.role == role;
        g_free(role);
        if (!sameRole)
            return false;
    }
    AtspiStateSet *states = atspi_accessible_get_state_set(node);
    const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
    if (states)
        g_object_unref(states);
    if (!showing)
        return false;
    if (wanted.name.empty())
        return true;
    gchar *name = atspi_accessible_get_name(node, nullptr);
    const bool sameName = name && wanted.name == name;
    g_free(name);
    return sameName;
}

AtspiAccessible *find(AtspiAccessible *node, const Wanted &wanted, int depth)
{
    if (depth > 0 && matches(node, wanted))
        return static_cast<AtspiAccessible *>(g_object_ref(node));
    if (depth > 30)
        return nullptr;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count; ++i) {
        AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr);
        if (!child)
            continue;
        AtspiAccessible *found = find(child, wanted, depth + 1);
        g_object_unref(child);
        if (found)
            return found;
    }
    return nullptr;
}

AtspiAccessible *findInProcess(long pid, const Wanted &wanted)
{
    AtspiAccessible *found = nullptr;
    tandrel::test::visitApplicationsOf(pid, [&](AtspiAccessible *application) {
        found = find(application, wanted, 0);
        return found != nullptr;
    });
    return found;
}

// Arguments: pid, role name, accessible name (may be empty). Prints "x y".
int locateMain(int argc, char **argv)
{
    if (argc < 4 || atspi_init() > 1)
        return 2;
    const long pid = std::strtol(argv[1], nullptr, 10);
    const Wanted wanted { argv[2], argv[3] };
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (AtspiAccessible *element = findInProcess(pid, wanted)) {
            AtspiComponent *component = atspi_accessible_get_component_iface(element);
            AtspiRect *extents = component
                ? atspi_component_get_extents(component, ATSPI_COORD_TYPE_SCREEN, nullptr)
                : nullptr;
            if (extents && extents->width > 0 && extents->height > 0) {
                std::printf("%d %d\n", extents->x + extents->width / 2, extents->y + extents->height / 2);
                std::fflush(stdout);
                return 0;
            }
            g_free(extents);
            if (component)
                g_object_unref(component);
            g_object_unref(element);
        }
        QThread::msleep(100); // clock: between looks at the bus, bounded by the attempts
    }
    return 1;
}
TANDREL_TEST_HELPER("locate-accessible", locateMain);

// Arguments: pid, role name (may be empty), accessible name, action name
// (compared without case). Runs the element's action as a screen reader does.
int actionMain(int argc, char **argv)
{
    if (argc < 5 || atspi_init() > 1)
        return 2;
    const long pid = std::strtol(argv[1], nullptr, 10);
    const Wanted wanted { argv[2], argv[3] };
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (AtspiAccessible *element = findInProcess(pid, wanted)) {
            AtspiAction *action = atspi_accessible_get_action_iface(element);
            const int count = action ? atspi_action_get_n_actions(action, nullptr) : 0;
            int done = 3;
            for (int i = 0; i < count && done == 3; ++i) {
                gchar *name = atspi_action_get_action_name(action, i, nullptr);
                if (name && g_ascii_strcasecmp(name, argv[4]) == 0)
                    done = atspi_action_do_action(action, i, nullptr) ? 0 : 4;
                g_free(name);
            }
            if (action)
                g_object_unref(action);
            g_object_unref(element);
            return done;
        }
        QThread::msleep(100); // clock: between looks at the bus, bounded by the attempts
    }
    return 1;
}
TANDREL_TEST_HELPER("accessible-action", actionMain);

std::string nameOf(AtspiAccessible *node)
{
    gchar *name = atspi_accessible_get_name(node, nullptr);
    std::string text = name ? name : "";
    g_free(name);
    return text;
}

// A line for the element when it is showing; its name for its children.
std::optional<std::string> list(AtspiAccessible *node, int depth, const std::string &parent)
{
    const std::string name = nameOf(node);
    if (depth > 0) {
        AtspiStateSet *states = atspi_accessible_get_state_set(node);
        const bool showing = states && atspi_state_set_contains(states, ATSPI_STATE_SHOWING);
        if (states)
            g_object_unref(states);
        gchar *role = atspi_accessible_get_role_name(node, nullptr);
        if (showing)
            std::printf("%s\t%s\t%s\n", role ? role : "", name.c_str(), parent.c_str());
        g_free(role);
    }
    return name;
}

// Arguments: pid. Prints "role<TAB>name<TAB>parent's name" for each showing element.
int listMain(int argc, char **argv)
{
    return printAccessibleTreeOf(argc, argv, 30, list);
}
TANDREL_TEST_HELPER("accessible-list", listMain);

} // namespace

namespace {

std::optional<std::pair<QString, QString>> locateOnce(
    qint64 pid, const QString &roleName, const QString &name)
{
    QProcess helper;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("locate-accessible"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper.setProcessEnvironment(environment);
    helper.start(QCoreApplication::applicationFilePath(), { QString::number(pid), roleName, name });
    if (!helper.waitForFinished(20000) || helper.exitCode() != 0)
        return std::nullopt;
    const QStringList words
        = QString::fromLatin1(helper.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
    if (words.size() != 2)
        return std::nullopt;
    return std::pair { words[0], words[1].trimmed() };
}

} // namespace

std::optional<std::pair<QString, QString>> locateAccessible(
    qint64 pid, const QString &roleName, const QString &name)
{
    // A window just shown may still be placed by the window manager or laid out
    // again (more so on a loaded machine): the spot counts once two readings agree.
    std::optional<std::pair<QString, QString>> spot = locateOnce(pid, roleName, name);
    for (int reading = 0; spot && reading < 10; ++reading) {
        const auto again = locateOnce(pid, roleName, name);
        if (again == spot)
            break;
        spot = again;
    }
    return spot;
}

QProcess *startAccessibleListing(qint64 pid, QObject *parent)
{
    auto *helper = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("accessible-list"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper->setProcessEnvironment(environment);
    helper->start(QCoreApplication::applicationFilePath(), { QString::number(pid) });
    return helper;
}

QProcess *startAccessibleAction(
    qint64 pid, const QString &roleName, const QString &name, const QString &action, QObject *parent)
{
    auto *helper = new QProcess(parent);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("TANDREL_TEST_HELPER"), QStringLiteral("accessible-action"));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    helper->setProcessEnvironment(environment);
    helper->start(QCoreApplication::applicationFilePath(), { QString::number(pid), roleName, name, action });
    return helper;
}

} // namespace tandrel::test
