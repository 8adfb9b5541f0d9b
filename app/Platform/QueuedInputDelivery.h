#pragma once

#include <QDeadlineTimer>

// Before Tandrel ends without asking (a signal, the session manager's logout),
// the input the X server had already sent it, such as the last keys typed into a
// field, reaches the widgets first, so the silent save writes every key a window
// received. A marker event sent to ourselves through the server comes back after
// all of them; the event loop turns until it is seen.
namespace QueuedInputDelivery {

enum class Outcome {
    delivered,
    noX11, // another platform (offscreen, Wayland): nothing to wait for
    timedOut, // the marker did not come back; what arrived meanwhile was delivered
};

Outcome deliver(QDeadlineTimer deadline);

} // namespace QueuedInputDelivery
