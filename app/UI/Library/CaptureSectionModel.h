#pragma once

#include "Library/SessionKind.h"

#include <QList>
#include <QString>

#include <optional>

class CaptureCoordinator;

// What the sidebar's capture section shows for one state of the capture
// coordinator: its buttons, the status line and the brief-enrichment line.
namespace CaptureSectionModel {

struct State
{
    bool isRecording = false;
    bool isStopping = false;
    bool isCountingDown = false;
    bool isTranscribingVoice = false;
    bool isVoiceRecording = false;
    SessionKind currentSessionKind = SessionKind::workflow;
    QString lastEventDescription;
    bool isEnrichingBrief = false;

    static State of(const CaptureCoordinator &coordinator);
};

enum class Action { sopCapture, designReview, skillCreator, stop, voice };

struct Button
{
    Action action;
    QString title;
    QString systemImage;
    QString description;
    bool isPrimary = false;
    bool isDestructive = false;
    bool isDisabled = false;
};

// Idle: the three capture buttons; recording: stop, plus voice for a workflow.
QList<Button> buttons(const State &state);
// Only while recording: the coordinator's line, or "Recording in progress...".
std::optional<QString> statusLine(const State &state);
inline bool showsEnrichment(const State &state)
{
    return state.isEnrichingBrief;
}

inline constexpr const char *explanation = "Create an SOP, run a design review, or build a skill.";
inline constexpr const char *enrichmentText = "Enriching brief…";
inline constexpr const char *enrichmentHelp
    = "The Review Brief is ready now; Tandrel is synthesizing a sharper brief in the background.";

} // namespace CaptureSectionModel
