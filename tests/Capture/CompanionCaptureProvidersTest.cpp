#include "Support/Capture/CoordinatorFixture.h"

#include "Browser/BrowserCompanionService.h"
#include "Browser/CompanionFrameClient.h"
#include "Browser/MonotonicClock.h"
#include "Capture/CompanionCaptureProviders.h"
#include "Core/TandrelJson.h"

#include <QTemporaryDir>

using namespace tandrel::test;

namespace {

const QByteArray kHello = R"({"schema":1,"kind":"hello","timestamp":1,"payload":null})";

class CompanionCaptureProvidersTest : public CoordinatorFixture
{
protected:
    QTemporaryDir run { QStringLiteral("/tmp/tdp-XXXXXX") };
    QString socketPath = run.filePath(QStringLiteral("run/browser-companion.sock"));
    BrowserCompanionService service { socketPath };

    // The answer to a hello, read while the main thread runs no event: a hop to
    // it would never be served and the read would time out.
    QJsonObject helloAnswer()
    {
        CompanionFrameClient client(socketPath);
        const timeval timeout { 10, 0 };
        // clock: a bound on the read of the service's answer, a state: the read ends when it comes
        ::setsockopt(client.fd(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        client.sendFrame(kHello);
        const auto answer = client.readFrame();
        return answer ? TandrelJson::decodeObject(*answer).value_or(QJsonObject()) : QJsonObject();
    }
};

} // namespace

// Frames see the capture start and stop, the privacy mask included, as soon as
// the coordinator changes, without waiting for the main thread.
TEST_F(CompanionCaptureProvidersTest, FramesFollowTheCaptureAsItChanges)
{
    CompanionCaptureProviders::install(service, *coordinator);
    service.start();
    ASSERT_EQ(service.state().kind, BrowserCompanionConnectionState::Kind::listening);

    QJsonObject answer = helloAnswer();
    EXPECT_EQ(answer.value("message").toString(), "no active browser capture session");
    EXPECT_EQ(answer.value("recordingActive"), QJsonValue(false));

    coordinator->startCaptureGeneric(SessionKind::feedback, BrowserMode::uxUI);
    const Session session = waitForRecording();
    ASSERT_TRUE(coordinator->isPrivacyMaskActive());
    // The capture's own link opens and seals the admission of the process's companion; here it is done by
    // hand.
    service.evidenceAdmission().open({ session.id, session.folder }, MonotonicClock::uptimeSeconds());
    answer = helloAnswer();
    EXPECT_EQ(answer.value("message").toString(), "connected");
    EXPECT_EQ(answer.value("sessionID").toString(), session.id);
    EXPECT_EQ(answer.value("recordingActive"), QJsonValue(true));

    stopAndWait();
    service.evidenceAdmission().seal(session.id);
    answer = helloAnswer();
    EXPECT_EQ(answer.value("message").toString(), "no active browser capture session");
    EXPECT_EQ(answer.value("recordingActive"), QJsonValue(false));
}
