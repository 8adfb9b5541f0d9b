#include "Capture/CompanionCaptureProviders.h"

#include "Browser/BrowserCompanionService.h"
#include "Capture/CaptureCoordinator.h"

namespace CompanionCaptureProviders {

void install(BrowserCompanionService &service, CaptureCoordinator &coordinator)
{
    service.setSessionProvider([&coordinator]() -> std::pair<std::optional<BrowserEvidenceSession>, bool> {
        std::optional<BrowserEvidenceSession> session;
        if (const auto current = coordinator.currentSession())
            session = BrowserEvidenceSession { current->id, current->folder };
        // A workflow capture never takes browser evidence.
        const bool browserCapture
            = coordinator.isRecording() && coordinator.currentSessionKind() != SessionKind::workflow;
        return { session, browserCapture };
    });
    service.setRecordingStateProvider([&coordinator] { return coordinator.isPrivacyMaskActive(); });
    // Every value the providers give changes through one of these signals.
    for (const auto signal :
        { &CaptureCoordinator::currentSessionChanged, &CaptureCoordinator::isRecordingChanged,
            &CaptureCoordinator::currentSessionKindChanged, &CaptureCoordinator::isPrivacyMaskActiveChanged })
        QObject::connect(&coordinator, signal, &service, &BrowserCompanionService::providerValuesChanged,
            Qt::UniqueConnection);
    service.providerValuesChanged();
}

} // namespace CompanionCaptureProviders
