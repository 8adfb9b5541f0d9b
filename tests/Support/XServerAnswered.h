#pragma once

namespace tandrel::test {

// Everything the X server had sent this program when it was called has been
// handled: a round trip on the program's own connection puts every earlier
// event in its queue, and the event loop then delivers them, twice over so
// the server's answers to what those events asked are handled too. What
// another client (the window manager, xdotool) has yet to do is not covered:
// wait for that state itself. Off X11, posted events only.
[[nodiscard]] bool waitForXServer();

} // namespace tandrel::test
