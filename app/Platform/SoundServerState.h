#pragma once

// Whether Tandrel can record from the sound server, as far as the server
// itself decides it (a microphone is a separate question).
enum class SoundServerState {
    // Running, and Tandrel's sound client is connected to it.
    running,
    // None is running (never was, or it went away).
    none,
    // One is running, but it came after Tandrel's sound client looked for one
    // or lost the one it had: the client does not connect again, so only a
    // new start of Tandrel records from it.
    startedAfterTandrel,
};
