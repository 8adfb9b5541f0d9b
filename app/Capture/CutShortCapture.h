#pragma once

#include <optional>

class CaptureCoordinator;
struct Session;

// A session whose capture never reached its stop (Tandrel was killed or the
// computer went down): meta.json was never made final, and no capture runs on
// it now. Its documents were never built; its recorded files are all there.
// Also one that the capture stopped by itself when the disk filled: finalized
// as far as the space allowed, and marked so in meta.json. And one that was
// stopped (meta.json has its stoppedAt) but whose finishing Tandrel's end cut
// off: everything up to the stop is recorded, some documents may be missing.
namespace CutShortCapture {

enum class Reason { ended, diskFull, unfinished };

std::optional<Reason> reason(const Session &session, const CaptureCoordinator *coordinator);
bool is(const Session &session, const CaptureCoordinator *coordinator);

} // namespace CutShortCapture
