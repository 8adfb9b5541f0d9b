#include "Capture/CutShortCapture.h"

#include "Capture/CaptureCoordinator.h"
#include "Library/Session.h"
#include "Library/SessionMeta.h"

namespace CutShortCapture {

bool is(const Session &session, const CaptureCoordinator *coordinator)
{
    const auto meta = SessionMeta::read(session.metaPath());
    if (!meta || meta->final)
        return false;
    if (!coordinator || !coordinator->currentSession())
        return true;
    return coordinator->currentSession()->id != session.id;
}

} // namespace CutShortCapture
