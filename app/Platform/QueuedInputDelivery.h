#pragma once

#include <QDeadlineTimer>

// Before Tandrel ends without asking (a signal, the session manager's logout),
// the input the X server had already sent it, such as the last keys typed into a
// field, reaches the widgets first, so the silent save writes every key a window
// received. A marker event sent to ourselves through the server comes back after
// all of them; the event loop turns until it is seen and until every key read
// with it is past the filters that may hold a key for a while (KeysInTransit).
namespace QueuedInputDelivery {

enum class Outcome {
    delivered,
    noX11, // another platform (offscreen, Wayland): only keys already read were waited for
    timedOut, // the marker did not come back or a key was still held; what arrived meanwhile was delivered
};

Outcome deliver(QDeadlineTimer deadline);

} // namespace QueuedInputDelivery
