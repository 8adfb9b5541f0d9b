#pragma once

#include <QString>

class QWidget;

// A control that goes out of use while the keys are on it (Rescan while its
// scan runs, a capture button once a countdown starts) keeps them: disabled,
// Qt would hand them on from control to control, each spoken in the middle of
// the work. It refuses presses instead and tells a screen reader it is
// unavailable, and busy while it works (`busyDoing`, "Scanning..."); once
// the keys move on within the window it is disabled, out of the Tab order,
// until it is back in use. Readers say neither unavailable nor busy for a
// focused button (Qt tells the bus no busy change, Orca's Where Am I leaves
// both out), so a busy control's description says it, read with it.
namespace OutOfUse {

void set(QWidget *control, bool outOfUse, const QString &busyDoing = QString());

// Whether a press of the control should act.
bool acts(const QWidget *control);

// What a screen reader is told of it beside Qt's own states.
bool isOutOfUse(const QWidget *control);
bool isBusy(const QWidget *control);
// Its description while busy ("Busy: Scanning..."); empty while not.
QString busyDescription(const QWidget *control);

} // namespace OutOfUse
