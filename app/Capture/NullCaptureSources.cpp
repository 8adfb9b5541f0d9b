#include "Capture/NullCaptureSources.h"

#include "Core/RecordFile.h"
#include "Core/TandrelError.h"

#include <QDir>

namespace {

class NullScreenCaptureSource final : public ScreenCaptureSource
{
public:
    explicit NullScreenCaptureSource(QString reason)
        : m_reason(std::move(reason))
    {
    }
    bool isRecording() const override { return false; }
    QString outputPath() const override { return {}; }
    QString lastError() const override { return m_lastError; }
    QFuture<QString> start(const QString &, MicrophoneAudio, qint64) override
    {
        m_lastError = QStringLiteral("Screen recording is unavailable: %1").arg(m_reason);
        emit lastErrorChanged();
        return QtFuture::makeExceptionalFuture<QString>(
            std::make_exception_ptr(DomainError(QStringLiteral("Tandrel.ScreenRecorder"), 2, m_lastError)));
    }
    QFuture<std::optional<QString>> stop() override
    {
        return QtFuture::makeReadyFuture(std::optional<QString>());
    }

private:
    QString m_reason;
    QString m_lastError;
};

class NullInputEventSource final : public InputEventSource
{
public:
    bool start() override { return false; }
    void stop() override { }
};

class NullFocusInspector final : public FocusInspector
{
public:
    FocusSnapshot snapshot() override { return {}; }
};

class NullMicrophoneInput final : public MicrophoneInput
{
public:
    explicit NullMicrophoneInput(QString reason)
        : m_reason(std::move(reason))
    {
    }
    bool isRecording() const override { return false; }
    QString start(const QString &, const QString &, const std::optional<QString> &) override
    {
        throw DomainError(QStringLiteral("Tandrel.Voice"), 2,
            QStringLiteral("Microphone is unavailable: %1").arg(m_reason));
    }
    QFuture<std::optional<VoiceRecordingResult>> stop() override
    {
        return QtFuture::makeReadyFuture(std::optional<VoiceRecordingResult>());
    }
    void cancel() override { }
    MicrophoneAuthorization authorizationStatus() const override { return MicrophoneAuthorization::denied; }
    QFuture<bool> requestMic() override { return QtFuture::makeReadyFuture(false); }

private:
    QString m_reason;
};

class NullActiveAppObserver final : public ActiveAppObserver
{
public:
    void start() override { }
    void stop() override { }
    ActivatedApplication frontmostApplication() override { return {}; }
};

class NullClickScreenshotSource final : public ClickScreenshotSource
{
public:
    QFuture<std::optional<ClickScreenshot>> captureClick(const QString &, int, QPointF) override
    {
        return QtFuture::makeReadyFuture(std::optional<ClickScreenshot>());
    }
};

class NullClickRingPresenter final : public ClickRingPresenter
{
public:
    void flash(QPointF) override { }
};

class ImmediateCountdownPresenter final : public CountdownPresenter
{
public:
    QFuture<RecordingCountdownResult> run(int) override
    {
        return QtFuture::makeReadyFuture(RecordingCountdownResult::completed);
    }
};

class NoBrowserCompanion final : public BrowserCompanionServices
{
public:
    bool isExtensionConnected() const override { return false; }
    void openEvidenceAdmission(const QString &, const QString &, double) override { }
    void sealEvidenceAdmission(const QString &) override { }
    int outstandingWorkCount(const QString &) const override { return 0; }
    void publishAdmissionSnapshot(const std::optional<QDateTime> &) override { }
    QFuture<BrowserEvidenceDrainOutcome> drainPendingEvidence(
        const QString &, BrowserEvidenceDrainPolicy, double) override
    {
        return QtFuture::makeReadyFuture(BrowserEvidenceDrainOutcome::noCompanion());
    }
    void writeBrowserMode(const QString &sessionFolder, BrowserMode mode) override
    {
        const QString folder = sessionFolder + QStringLiteral("/browser");
        RecordFile::makeFolder(folder);
        RecordFile::writeText(folder + QStringLiteral("/mode.txt"), BrowserModes::rawValue(mode));
    }
};

class NullWebCompanionPrivacyMask final : public WebCompanionPrivacyMask
{
public:
    void setPrivacyMask(State) override { }
};

class NullReviewBriefBuilder final : public ReviewBriefBuilder
{
public:
    std::optional<QString> build(const Session &) override { return std::nullopt; }
    void enrichBriefAsync(const Session &, const EnrichmentConfig &,
        std::function<void(const BriefPassOutcome &)> completion) override
    {
        if (completion)
            completion({});
    }
};

} // namespace

namespace NullCaptureSources {

std::unique_ptr<ScreenCaptureSource> screen(const QString &reason)
{
    return std::make_unique<NullScreenCaptureSource>(reason);
}
std::unique_ptr<InputEventSource> input(const QString &)
{
    return std::make_unique<NullInputEventSource>();
}
std::unique_ptr<FocusInspector> focus()
{
    return std::make_unique<NullFocusInspector>();
}
std::unique_ptr<MicrophoneInput> microphone(const QString &reason)
{
    return std::make_unique<NullMicrophoneInput>(reason);
}
std::unique_ptr<ActiveAppObserver> activeApp()
{
    return std::make_unique<NullActiveAppObserver>();
}
std::unique_ptr<ClickScreenshotSource> clickScreenshots(const QString &)
{
    return std::make_unique<NullClickScreenshotSource>();
}
std::unique_ptr<ClickRingPresenter> clickRing()
{
    return std::make_unique<NullClickRingPresenter>();
}
std::unique_ptr<CountdownPresenter> countdown()
{
    return std::make_unique<ImmediateCountdownPresenter>();
}
std::unique_ptr<BrowserCompanionServices> browserCompanion()
{
    return std::make_unique<NoBrowserCompanion>();
}
std::unique_ptr<WebCompanionPrivacyMask> webPrivacyMask()
{
    return std::make_unique<NullWebCompanionPrivacyMask>();
}
std::unique_ptr<ReviewBriefBuilder> reviewBriefs()
{
    return std::make_unique<NullReviewBriefBuilder>();
}

} // namespace NullCaptureSources
