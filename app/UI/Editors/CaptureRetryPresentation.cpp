#include "UI/Editors/CaptureRetryPresentation.h"

namespace CaptureRetryPresentation {

ReviewBriefState reviewBriefState(
    const std::optional<CaptureOutputFailure> &lastFailure, const Session &session, bool requestFileAvailable)
{
    if (lastFailure && lastFailure->session.id == session.id && lastFailure->kind == session.kind)
        return { true, lastFailure->message };
    if (!requestFileAvailable)
        return { true, QString::fromLatin1(reviewBriefUnavailableMessage) };
    return {};
}

} // namespace CaptureRetryPresentation
