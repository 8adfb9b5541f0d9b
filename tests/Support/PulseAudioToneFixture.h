#pragma once

#include "Support/PulseAudioServer.h"

#include <gtest/gtest.h>

namespace tandrel::test {

// A private PulseAudio server whose test microphone hears a steady tone.
class PulseAudioToneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Qt keeps the first server it talked to: one such test a process.
        if (PulseAudioServer::startedInThisProcess() > 0)
            GTEST_SKIP() << "a sound server was already started in this process";
        ASSERT_TRUE(audio.start()) << audio.error().toStdString();
        ASSERT_TRUE(audio.startTone()) << audio.error().toStdString();
    }
    void TearDown() override { audio.stop(); }

    PulseAudioServer audio;
};

} // namespace tandrel::test
