#pragma once

#include "Core/TandrelError.h"

// The review brief build ran but left no request.md.
class CaptureDocumentBuilderError : public TandrelError
{
public:
    enum class Code { missingFeedbackOutput };

    explicit CaptureDocumentBuilderError(Code code)
        : TandrelError(QStringLiteral("request.md was not created"))
        , m_code(code)
    {
    }
    Code code() const { return m_code; }

private:
    Code m_code;
};
