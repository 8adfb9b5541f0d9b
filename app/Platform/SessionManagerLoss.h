#pragma once

// Qt's session management talks to the desktop's session manager over ICE,
// whose default handler for a broken connection ends the process with exit():
// a session manager that crashes or is killed would take Tandrel, and the
// capture or edits in it, along. Tandrel's own handler logs the loss and
// silences the connection; Tandrel runs on and ends when the person says so.
namespace SessionManagerLoss {

// Before the application object connects to the session manager.
void install();
// How many times the connection was found broken (0 while it holds).
int lossCount();

} // namespace SessionManagerLoss
