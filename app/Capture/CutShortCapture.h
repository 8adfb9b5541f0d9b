#pragma once

class CaptureCoordinator;
struct Session;

// A session whose capture never reached its stop (Tandrel was killed or the
// computer went down): meta.json was never made final, and no capture runs on
// it now. Its documents were never built; its recorded files are all there.
namespace CutShortCapture {

bool is(const Session &session, const CaptureCoordinator *coordinator);

} // namespace CutShortCapture
