#pragma once

#include <QDeadlineTimer>

class CaptureCoordinator;
class PendingSaveCoordinator;

// The end of Tandrel that nobody can be asked about (a signal, the session
// manager's logout): the open SOP editor's pending edits are written, a skill or
// prompt editor's kept as a recovery copy for the next start, a countdown is
// cancelled and a running capture stopped and finalized as far as the deadline allows.
namespace SessionEnd {

void settle(PendingSaveCoordinator &saves, CaptureCoordinator &coordinator, QDeadlineTimer deadline);
// The settling was not followed by an end (a checkpoint): later finishing runs whole.
void runOn();

} // namespace SessionEnd
