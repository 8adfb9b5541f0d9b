#pragma once

#include <QString>

#include <cstdint>

// News of a recording's silence, judged by what its stream receives: told
// (why, and since when nothing came), taken back (sound came again at
// `atUs`), or that the server's settings could not all be read, so a
// silence may go unexplained. The recording goes on in every case.
struct SoundQuiet
{
    enum class Kind { silent, soundAgain, unweighed };
    Kind kind = Kind::silent;
    QString why;
    // Wall-clock microseconds.
    int64_t atUs = 0;
};
