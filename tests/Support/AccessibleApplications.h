#pragma once

#include <atspi/atspi.h>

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

} // namespace tandrel::test
