#include "Capture/CaptureDocumentBuilder.h"

#include "Capture/CaptureDocumentBuilderError.h"

#include "Core/TandrelError.h"

#include <QFileInfo>

namespace CaptureDocumentBuilder {

QString generateFeedback(const Session &session, ReviewBriefBuilder &builder)
{
    if (const std::optional<QString> notWritten = builder.build(session))
        throw TandrelError(*notWritten);
    const QString request = session.filePath(QStringLiteral("request.md"));
    if (!QFileInfo::exists(request))
        throw CaptureDocumentBuilderError(CaptureDocumentBuilderError::Code::missingFeedbackOutput);
    return request;
}

} // namespace CaptureDocumentBuilder
