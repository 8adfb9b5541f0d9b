#include "UI/Library/CaptureSectionModel.h"

#include "Capture/CaptureCoordinator.h"

namespace CaptureSectionModel {

State State::of(const CaptureCoordinator &coordinator)
{
    State state;
    state.isRecording = coordinator.isRecording();
    state.isStopping = coordinator.isStopping();
    state.isCountingDown = coordinator.isCountingDown();
    state.isTranscribingVoice = coordinator.isTranscribingVoice();
    state.isVoiceRecording = coordinator.isVoiceRecording();
    state.currentSessionKind = coordinator.currentSessionKind();
    state.lastEventDescription = coordinator.lastEventDescription();
    state.isEnrichingBrief = coordinator.isEnrichingBrief();
    return state;
}

QList<Button> buttons(const State &state)
{
    if (!state.isRecording) {
        const bool startBlocked = state.isStopping || state.isCountingDown;
        return {
            { Action::sopCapture, QStringLiteral("SOP Creator"), QStringLiteral("doc.text.fill"),
                QStringLiteral("Record a process and create an editable standard operating procedure."), true,
                false, startBlocked },
            { Action::designReview, QStringLiteral("Design & Dev"), QStringLiteral("paintpalette.fill"),
                QStringLiteral(
                    "Start a Design Review session with the Chrome browser companion — DOM pins, computed "
                    "styles, and viewport context for design and front-end work."),
                false, false, startBlocked },
            { Action::skillCreator, QStringLiteral("Skill Creator"), QStringLiteral("hammer.fill"),
                QStringLiteral("Record a workflow and turn it into a reusable skill."), false, false, false },
        };
    }
    QList<Button> result {
        { Action::stop, state.isStopping ? QStringLiteral("Finishing") : QStringLiteral("Stop"),
            state.isStopping ? QStringLiteral("hourglass") : QStringLiteral("stop.circle.fill"),
            QStringLiteral("Stop the current capture and generate the draft files."), true, true,
            state.isStopping },
    };
    if (state.currentSessionKind == SessionKind::workflow) {
        result.append({ Action::voice,
            state.isVoiceRecording ? QStringLiteral("Voice Off") : QStringLiteral("Voice On"),
            state.isVoiceRecording ? QStringLiteral("mic.fill") : QStringLiteral("mic"),
            QStringLiteral("Toggle spoken narration for this workflow recording."), false,
            state.isVoiceRecording, state.isStopping || state.isCountingDown || state.isTranscribingVoice });
    }
    return result;
}

std::optional<QString> statusLine(const State &state)
{
    if (!state.isRecording)
        return std::nullopt;
    return state.lastEventDescription.isEmpty() ? QStringLiteral("Recording in progress...")
                                                : state.lastEventDescription;
}

} // namespace CaptureSectionModel
