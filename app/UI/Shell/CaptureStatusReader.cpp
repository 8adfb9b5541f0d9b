#include "UI/Shell/CaptureStatusReader.h"

#include "Capture/CaptureCoordinator.h"

namespace CaptureStatusReader {

CaptureStatus read(const CaptureCoordinator &coordinator)
{
    CaptureStatus status;
    status.isCountingDown = coordinator.isCountingDown();
    status.isRecording = coordinator.isRecording();
    status.isStopping = coordinator.isStopping();
    status.isTranscribingVoice = coordinator.isTranscribingVoice();
    status.isEnrichingBrief = coordinator.isEnrichingBrief();
    status.isVoiceRecording = coordinator.isVoiceRecording();
    status.isScreenRecording = coordinator.isScreenRecording();
    status.currentSessionKind = coordinator.currentSessionKind();
    status.currentSession = coordinator.currentSession();
    status.statusLine = coordinator.lastEventDescription();
    status.captureNotice = coordinator.captureNotice();
    status.stopNotice = coordinator.stopNotice();
    return status;
}

} // namespace CaptureStatusReader
