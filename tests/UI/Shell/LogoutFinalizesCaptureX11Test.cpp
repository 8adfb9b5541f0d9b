#include "Core/TandrelStorage.h"
#include "Library/Event.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"
#include "Library/SessionStore.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/FinishedRecordings.h"
#include "Support/MediaProbe.h"
#include "Support/PulseAudioServer.h"
#include "Support/TandrelProcess.h"
#include "Support/TempLibrary.h"
#include "Support/XSessionManager.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>

using namespace tandrel::test;

namespace {

double secondsNow()
{
    return QDateTime::currentMSecsSinceEpoch() / 1000.0;
}

} // namespace

// Tandrel joined to a real X session (xsm) records a narrated workflow, a tone
// sounding into the microphone, when the person logs out, once without and once
// with a save request first: Tandrel stops and finalizes the capture before it
// ends, so meta.json is final, the event log ends with the stop and the running
// voice note ends at the logout.
TEST(LogoutFinalizesCaptureX11Test, ALogoutDuringANarratedCaptureFinalizesIt)
{
    PulseAudioServer audio;
    ASSERT_TRUE(audio.start()) << audio.error().toStdString();
    ASSERT_TRUE(audio.startTone()) << audio.error().toStdString();

    using Logout = XSessionManager::Logout;
    for (const Logout logout : { Logout::immediately, Logout::afterASaveRequest }) {
        SCOPED_TRACE(XSessionManager::describe(logout));
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        TempLibrary library; // puts the override back afterwards
        TandrelStorage::setOverrideRoot(home.path() + QStringLiteral("/.local/share/Tandrel"));
        XSessionManager xsm;
        ASSERT_TRUE(xsm.start()) << xsm.error().toStdString();
        xsm.joinChildren();

        TandrelProcess tandrel(home.path());
        ASSERT_TRUE(tandrel.start());
        const double chosenAt = secondsNow();
        ASSERT_TRUE(tandrel.choose(QStringLiteral("Record + Narration")));
        QProcess::execute(QStringLiteral("xdotool"), { QStringLiteral("key"), QStringLiteral("space") });
        std::optional<Session> session;
        QString note;
        ASSERT_TRUE(waitUntil(
            [&] {
                session = onlySession();
                if (!session)
                    return false;
                note = session->filePath(QStringLiteral("voice/note-001.caf"));
                return QFile::exists(note) && !readEvents(session->eventsPath()).isEmpty();
            },
            30000));
        const double noteStartedBy = secondsNow();
        (void)waitUntil([&] { return secondsNow() >= noteStartedBy + 3; },
            10000); // clock: three seconds of narration, the length under test

        const double loggedOutAt = secondsNow();
        ASSERT_TRUE(xsm.logOut(logout)) << xsm.error().toStdString();
        ASSERT_TRUE(tandrel.process().waitForFinished(20000)) << "Tandrel did not end at the logout";

        const auto meta = SessionMeta::read(session->metaPath());
        ASSERT_TRUE(meta.has_value());
        EXPECT_TRUE(meta->final);
        EXPECT_FALSE(meta->cutShort.has_value());
        const QList<Event> events = readEvents(session->eventsPath());
        ASSERT_FALSE(events.isEmpty());
        ASSERT_EQ(events.last().kind, Event::Kind::stop);
        const double stoppedAt = events.last().ts;
        EXPECT_GE(stoppedAt, loggedOutAt - 0.1);
        EXPECT_LE(stoppedAt, loggedOutAt + 2.0);
        // The voice note ended at the logout: it holds the time up to the stop, and no more.
        const auto noteSeconds = mediaSeconds(note);
        ASSERT_TRUE(noteSeconds.has_value()) << note.toStdString();
        EXPECT_LE(*noteSeconds, stoppedAt - chosenAt + 0.3);
        EXPECT_GE(*noteSeconds, stoppedAt - noteStartedBy - 0.5);
        const bool noteLogged = std::any_of(events.begin(), events.end(),
            [](const Event &event) { return event.kind == Event::Kind::voiceNote; });
        EXPECT_TRUE(noteLogged);
    }
}
