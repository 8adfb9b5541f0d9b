#include "Capture/CutShortCapture.h"

#include "Capture/CaptureCoordinator.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"

namespace CutShortCapture {

std::optional<Reason> reason(const Session &session, const CaptureCoordinator *coordinator)
{
    const auto meta = SessionMeta::read(session.metaPath());
    if (!meta)
        return std::nullopt;
    // The mark goes in with the stop: from then on it is true, also while
    // the capture is still finishing (the screen may show it by then).
    if (meta->cutShort == SessionMeta::cutShortByFullDisk)
        return Reason::diskFull;
    if (coordinator && coordinator->currentSession() && coordinator->currentSession()->id == session.id)
        return std::nullopt;
    if (meta->final)
        return std::nullopt;
    return meta->stoppedAt ? Reason::unfinished : Reason::ended;
}

bool is(const Session &session, const CaptureCoordinator *coordinator)
{
    return reason(session, coordinator).has_value();
}

} // namespace CutShortCapture
