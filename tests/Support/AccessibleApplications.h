#pragma once

#include <atspi/atspi.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace tandrel::test {

// Calls `visit` with each application on the accessibility bus that belongs
// to process `pid`, until it returns true. Returns whether any was met.
template <typename Visit> bool visitApplicationsOf(long pid, Visit visit)
{
    AtspiAccessible *desktop = atspi_get_desktop(0);
    bool met = false;
    bool done = false;
    const int count = atspi_accessible_get_child_count(desktop, nullptr);
    for (int i = 0; i < count && !done; ++i) {
        AtspiAccessible *application = atspi_accessible_get_child_at_index(desktop, i, nullptr);
        if (!application)
            continue;
        if (long(atspi_accessible_get_process_id(application, nullptr)) == pid) {
            met = true;
            done = visit(application);
        }
        g_object_unref(application);
    }
    g_object_unref(desktop);
    return met;
}

// Walks the elements below `node`, each before its children and at most
// `maxDepth` levels deep: `visit(element, depth, handed)` gets what its
// parent's visit returned (empty for `node` itself) and returns what to hand
// its children, or nothing to leave them unread.
template <typename Visit>
void walkAccessibleTree(
    AtspiAccessible *node, int maxDepth, Visit visit, const std::string &handed = {}, int depth = 0)
{
    if (depth > maxDepth)
        return;
    const std::optional<std::string> toChildren = visit(node, depth, handed);
    if (!toChildren)
        return;
    const int count = atspi_accessible_get_child_count(node, nullptr);
    for (int i = 0; i < count; ++i) {
        if (AtspiAccessible *child = atspi_accessible_get_child_at_index(node, i, nullptr)) {
            walkAccessibleTree(child, maxDepth, visit, *toChildren, depth + 1);
            g_object_unref(child);
        }
    }
}

// A helper process's main for a walk: argument 1 is the pid; each of its
// applications is walked as above, what `visit` prints goes out at the end.
// Exit code 0 when the process is on the bus, 1 when not, 2 on bad arguments.
template <typename Visit> int printAccessibleTreeOf(int argc, char **argv, int maxDepth, Visit visit)
{
    if (argc < 2 || atspi_init() > 1)
        return 2;
    const long pid = std::strtol(argv[1], nullptr, 10);
    const bool found = visitApplicationsOf(pid, [&](AtspiAccessible *application) {
        walkAccessibleTree(application, maxDepth, visit);
        return false;
    });
    std::fflush(stdout);
    return found ? 0 : 1;
}

} // namespace tandrel::test
