#include "Platform/MicrophoneMissing.h"

namespace MicrophoneMissing {

QString reason(SoundServerState state)
{
    switch (state) {
    case SoundServerState::none:
        return QStringLiteral("No sound server is running: start PulseAudio or PipeWire, then quit and open "
                              "Tandrel again.");
    case SoundServerState::startedAfterTandrel:
        return QStringLiteral("The sound server running now started after Tandrel looked for one: quit and "
                              "open Tandrel again to record from it.");
    case SoundServerState::running:
        break;
    }
    return QStringLiteral("The sound server offers no microphone: connect one, or turn an input device on in "
                          "your desktop's sound settings.");
}

} // namespace MicrophoneMissing
