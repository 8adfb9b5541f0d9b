#pragma once

#include <QString>

#include <functional>

// When the X server goes away (the session crashed), Qt warns "The X11
// connection broke" and ends the process with exit(1) straight after, from
// inside its event handling: no event loop turns again. The warning is the
// one moment left; what is installed here runs then, once, before Qt's exit.
namespace DisplayLoss {

void install(std::function<void()> finishWithoutDisplay);
// What was installed is gone (the shell it settles is being torn down).
void forget();
// Whether a message is Qt's word that the X server is gone.
bool isLossMessage(const QString &message);

} // namespace DisplayLoss
