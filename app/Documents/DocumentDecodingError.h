#pragma once

#include "Core/RecordFieldFailure.h"
#include "Core/TandrelError.h"

// A document file that is JSON but not the record it should hold: a missing
// required key, a wrong type or an unknown raw value. The message names the key.
class DocumentDecodingError : public TandrelError
{
public:
    using TandrelError::TandrelError;
    explicit DocumentDecodingError(const RecordFieldFailure &failure)
        : TandrelError(failure.message())
    {
    }
};
