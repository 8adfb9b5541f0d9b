#include "Platform/MicrophoneMissing.h"

namespace MicrophoneMissing {

QString reason(SoundServerState state)
{
    switch (state) {
    // Read again at every press of Record + Narration and on the banner and
    // sheet as the server changes: a server started now is told apart at once
    // from one Tandrel cannot reach without a new start, so neither is promised here.
    case SoundServerState::none:
        return QStringLiteral("No sound server is running: start PulseAudio or PipeWire, and Tandrel says at "
                              "once whether it can record from it.");
    case SoundServerState::startedAfterTandrel:
        return QStringLiteral("The sound server running now started after Tandrel looked for one, and Tandrel "
                              "records only from the server it found then: quit and open Tandrel again to "
                              "record from this one.");
    case SoundServerState::running:
        break;
    }
    return QStringLiteral("The sound server offers no microphone: connect one, or turn an input device on in "
                          "your desktop's sound settings.");
}

} // namespace MicrophoneMissing
