#pragma once

#include "Documents/ReviewBriefBuilder.h"
#include "Library/Session.h"

#include <QString>

namespace CaptureDocumentBuilder {

// Builds context.json and request.md without an override brief and returns the
// path of request.md; raises CaptureDocumentBuilderError when it is missing.
QString generateFeedback(const Session &session, ReviewBriefBuilder &builder);

} // namespace CaptureDocumentBuilder
