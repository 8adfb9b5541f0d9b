#include "Storage/CoordinatorCaptureActivity.h"

#include "Capture/CaptureCoordinator.h"

CoordinatorCaptureActivity::CoordinatorCaptureActivity(CaptureCoordinator &coordinator, QObject *parent)
    : CaptureActivity(parent)
    , m_coordinator(coordinator)
{
    for (auto signal : { &CaptureCoordinator::isRecordingChanged, &CaptureCoordinator::isStoppingChanged,
             &CaptureCoordinator::isCountingDownChanged, &CaptureCoordinator::isTranscribingVoiceChanged,
             &CaptureCoordinator::isEnrichingBriefChanged })
        connect(&coordinator, signal, this, &CaptureActivity::busyChanged);
}

bool CoordinatorCaptureActivity::isBusy() const
{
    return m_coordinator.isRecording() || m_coordinator.isStopping() || m_coordinator.isCountingDown()
        || m_coordinator.isTranscribingVoice() || m_coordinator.isEnrichingBrief();
}
