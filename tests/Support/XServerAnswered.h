#pragma once

namespace tandrel::test {

// Everything the X server had sent this program when it was called has been
// handled: a round trip on the program's own connection puts every earlier
// event in its queue, and the event loop then delivers them, twice over so
// the server's answers to what those events asked are handled too. What
// another client (the window manager, xdotool) has yet to do is not covered:
// wait for that state itself. Off X11, posted events only.
[[nodiscard]] bool waitForXServer();

// Whether Qt's focus window is the window the X server gives the keys to, or
// none when the server gives them to no window of this program: then no focus
// change is on its way to Qt. (Qt hands a FocusOut on only after 400 ms
// without a FocusIn, and closes its open popup menus then: until Qt agrees
// with the server, a menu opened now may close by itself.) False off X11.
[[nodiscard]] bool qtFocusAgreesWithXServer();

} // namespace tandrel::test
