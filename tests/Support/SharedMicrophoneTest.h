#pragma once

#include "Platform/PocketSphinxTranscriber.h"
#include "Support/PulseAudioServer.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <memory>

namespace tandrel::test {

// A test whose microphone is this process's one shared sound server (Qt keeps the
// first server it talked to), with US English speech recognition ready.
class SharedMicrophoneTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = PulseAudioServer::ofThisProcess();
        s_otherServer = !s_server;
        s_startError = s_server ? s_server->error() : QString();
    }
    static void TearDownTestSuite() { s_server = nullptr; }

    void SetUp() override
    {
        if (s_otherServer)
            GTEST_SKIP() << "Qt already talks to another test sound server in this process";
        ASSERT_TRUE(s_startError.isEmpty()) << s_startError.toStdString();
        if (!PocketSphinxTranscriber::isModelInstalled())
            FAIL() << "pocketsphinx-en-us is not installed (scripts/install-deps.sh installs it)";
    }

    // Whether SetUp left the test able to go on.
    bool ready() const { return !IsSkipped() && !HasFailure(); }

    static std::shared_ptr<PocketSphinxTranscriber> usEnglishTranscriber()
    {
        PocketSphinxTranscriber::Settings settings;
        settings.locale = QLocale(QLocale::English, QLocale::UnitedStates);
        return std::make_shared<PocketSphinxTranscriber>(settings);
    }

    inline static PulseAudioServer *s_server = nullptr;
    inline static QString s_startError;
    inline static bool s_otherServer = false;
};

} // namespace tandrel::test
