#include "Capture/CaptureDocumentBuilder.h"

#include "Capture/CaptureDocumentBuilderError.h"

#include <QFileInfo>

namespace CaptureDocumentBuilder {

QString generateFeedback(const Session &session, ReviewBriefBuilder &builder)
{
    builder.build(session);
    const QString request = session.filePath(QStringLiteral("request.md"));
    if (!QFileInfo::exists(request))
        throw CaptureDocumentBuilderError(CaptureDocumentBuilderError::Code::missingFeedbackOutput);
    return request;
}

} // namespace CaptureDocumentBuilder
