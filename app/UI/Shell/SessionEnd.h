#pragma once

#include <QDeadlineTimer>

class CaptureCoordinator;
class PendingSaveCoordinator;

// The end of Tandrel that nobody can be asked about (a signal, the session
// manager's logout): the open editor's pending edits are written, a countdown is
// cancelled and a running capture stopped and finalized as far as the deadline allows.
namespace SessionEnd {

void settle(PendingSaveCoordinator &saves, CaptureCoordinator &coordinator, QDeadlineTimer deadline);

} // namespace SessionEnd
