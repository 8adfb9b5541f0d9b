#pragma once

#include "Capture/CaptureCoordinator.h"
#include "Support/Capture/CaptureHarness.h"
#include "Support/Capture/WaitUntil.h"
#include "Support/TempLibrary.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

// Reaches the coordinator's private steps that no public road can trigger on demand.
class CaptureCoordinatorTestPeer
{
public:
    explicit CaptureCoordinatorTestPeer(CaptureCoordinator &coordinator)
        : m_coordinator(coordinator)
    {
    }
    void failCurrentStart(const Session &session, const QString &message)
    {
        m_coordinator.failCurrentStart(session, message);
    }

private:
    CaptureCoordinator &m_coordinator;
};

namespace tandrel::test {

// One coordinator over scripted fakes in a temporary library.
class CoordinatorFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        documents = new FakeSessionDocumentBuilders;
        coordinator = std::make_unique<CaptureCoordinator>(
            fakes.sources(), std::unique_ptr<SessionDocumentBuilders>(documents));
        QObject::connect(coordinator.get(), &CaptureCoordinator::lastEventDescriptionChanged,
            coordinator.get(), [this] { statuses << coordinator->lastEventDescription(); });
        QObject::connect(coordinator.get(), &CaptureCoordinator::finalizationStageStarted, coordinator.get(),
            [this](CaptureFinalizationStage stage) { stages << stage; });
        fakes.activeApp->frontmost = ActivatedApplication { QStringLiteral("Files"), std::nullopt };
    }

    // Ends the test, failed, where a wait did not see its state: no later step
    // reads a session or a file that the state would have made (GoogleTest
    // reports the exception as the test's failure).
    struct StateNeverCame : std::runtime_error
    {
        using std::runtime_error::runtime_error;
    };

    // Waits for the countdown and the start sequence; the session of the new capture.
    Session waitForRecording()
    {
        if (!waitUntil([&] { return coordinator->isRecording(); }))
            throw StateNeverCame("the capture never started recording");
        spinEventLoop();
        return coordinator->currentSession().value_or(Session {});
    }
    void stopAndWait()
    {
        coordinator->stop();
        if (!waitUntil([&] { return !coordinator->isRecording() && !coordinator->isStopping(); }))
            throw StateNeverCame("the capture never finished stopping");
    }

    static QList<QJsonObject> eventLines(const Session &session)
    {
        QList<QJsonObject> lines;
        QFile file(session.eventsPath());
        if (!file.open(QIODevice::ReadOnly))
            return lines;
        for (const QByteArray &line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines << QJsonDocument::fromJson(line).object();
        return lines;
    }
    static QStringList kinds(const QList<QJsonObject> &lines)
    {
        QStringList result;
        for (const auto &line : lines)
            result << line.value(QStringLiteral("kind")).toString();
        return result;
    }
    static QJsonObject metaJson(const Session &session)
    {
        QFile file(session.metaPath());
        file.open(QIODevice::ReadOnly);
        return QJsonDocument::fromJson(file.readAll()).object();
    }
    static bool exists(const Session &session, const QString &relative)
    {
        return QFile::exists(session.filePath(relative));
    }

    TempLibrary library;
    CaptureFakes fakes;
    FakeSessionDocumentBuilders *documents = nullptr;
    std::unique_ptr<CaptureCoordinator> coordinator;
    QStringList statuses;
    QList<CaptureFinalizationStage> stages;
};

} // namespace tandrel::test
