#pragma once

#include "Platform/SoundServerState.h"

#include <QString>

// Why no microphone can be recorded, by the sound server's state: the one
// wording of the voice banner, the Permissions sheet's Microphone row and its
// help, a narrated capture's refusal to start and a narration that could not
// start after the countdown, so that they never disagree.
namespace MicrophoneMissing {

// running: the server offers no microphone; none: no server runs;
// startedAfterTandrel: the one running came after Tandrel looked.
QString reason(SoundServerState state);

} // namespace MicrophoneMissing
