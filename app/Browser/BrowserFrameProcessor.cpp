#include "Browser/BrowserFrameProcessor.h"

#include "Browser/BrowserCompanionController.h"
#include "Browser/BrowserCompanionError.h"
#include "Browser/CompanionFrameFootprint.h"
#include "Browser/MonotonicClock.h"

namespace {

BrowserFrameProcessingResult refused(const QString &text, const std::optional<QString> &sessionID,
    bool privacyMaskActive, std::optional<BrowserCompanionMessage> message, bool discarded = false)
{
    BrowserFrameProcessingResult result;
    result.response.accepted = false;
    result.response.sessionID = sessionID;
    result.response.message = text;
    result.response.recordingActive = privacyMaskActive;
    result.message = std::move(message);
    result.discardedAbandonedEvidence = discarded;
    return result;
}

} // namespace

BrowserFrameProcessingResult BrowserFrameProcessor::process(QByteArray payload,
    const std::optional<BrowserEvidenceAdmission::FrameToken> &token,
    const std::optional<BrowserEvidenceSession> &fallbackSession, bool fallbackCaptureActive,
    bool privacyMaskActive, BrowserEvidenceAdmission &admission) const
{
    // What parsing and keeping the frame costs depends on its shape: a frame
    // that would cost more than its charge is refused before it is parsed,
    // with the numbers the sender needs.
    const auto shape = CompanionFrameFootprint::shapeOf(payload.constData(), payload.size());
    const std::int64_t cost = CompanionFrameFootprint::costOf(std::uint32_t(payload.size()), shape);
    const std::int64_t allowed
        = CompanionFrameFootprint::costAllowed(std::uint32_t(payload.size()), largestCharge);
    if (cost > allowed)
        return refused(
            QStringLiteral("frame refused: it holds %1 JSON values and %2 bytes of text, which take "
                           "about %3 MiB to parse and keep, more than the %4 MiB a frame of %5 bytes "
                           "may take; send fewer or shorter values (split the pin or leave fields out)")
                .arg(shape.values)
                .arg(shape.stringBytes)
                .arg((cost + (1 << 20) - 1) >> 20)
                .arg(allowed >> 20)
                .arg(payload.size()),
            std::nullopt, privacyMaskActive, std::nullopt);

    BrowserCompanionMessage message;
    try {
        message = BrowserCompanionMessage::decode(payload);
        payload = QByteArray(); // a large frame's bytes are not needed once decoded
    } catch (const TandrelError &error) {
        return refused(QStringLiteral("decode error: ") + error.description(), std::nullopt,
            privacyMaskActive, std::nullopt);
    }

    const auto snapshot = admission.snapshot();
    const bool openForFallback = fallbackSession && snapshot.sessionID
        && *snapshot.sessionID == fallbackSession->id && !snapshot.isSealed;
    const std::optional<BrowserEvidenceSession> session
        = token ? std::optional(token->session) : fallbackSession;
    const bool captureActive = token.has_value()
        || (fallbackCaptureActive && openForFallback && message.kind == BrowserCompanionMessageKind::hello);

    std::optional<BrowserEvidenceAdmission::CommitLease> lease;
    if (token) {
        lease = admission.acquireCommitLease(*token);
        if (!lease)
            return refused(QStringLiteral("browser evidence abandoned after finalization timeout"),
                token->session.id, privacyMaskActive, message, true);
    }
    if (willPersist)
        willPersist();

    // Outside a capture every frame but hello is refused: the common answer is
    // given here, since the controller's exception would cost more than the
    // rest of the frame's handling.
    if (message.kind != BrowserCompanionMessageKind::hello && (!captureActive || !session))
        return refused(
            BrowserCompanionError::inactiveSession().label(), std::nullopt, privacyMaskActive, message);

    BrowserFrameProcessingResult result;
    result.message = message;
    try {
        result.response = BrowserCompanionController::process(message, session, captureActive);
        result.response.recordingActive = privacyMaskActive;
    } catch (const BrowserCompanionError &error) {
        result = refused(error.label(), std::nullopt, privacyMaskActive, message);
    } catch (const TandrelError &error) {
        result = refused(QStringLiteral("processing error: ") + error.description(), std::nullopt,
            privacyMaskActive, message);
    } catch (const std::exception &error) {
        result = refused(QStringLiteral("processing error: ") + QString::fromUtf8(error.what()), std::nullopt,
            privacyMaskActive, message);
    }
    if (lease)
        admission.releaseCommitLease(*lease, MonotonicClock::uptimeSeconds());
    return result;
}
