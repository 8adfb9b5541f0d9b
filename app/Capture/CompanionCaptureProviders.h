#pragma once

class BrowserCompanionService;
class CaptureCoordinator;

// Gives the browser companion what it asks of the capture: the current session,
// whether a browser capture is recording and whether the privacy mask is on. Each
// change is reported to the service as it happens, so frames never wait for the
// main thread to read them.
namespace CompanionCaptureProviders {

// Main thread, before the service starts; `coordinator` outlives the service's use of it.
void install(BrowserCompanionService &service, CaptureCoordinator &coordinator);

} // namespace CompanionCaptureProviders
