#pragma once

// A snapshot of the work that an update installation or quitting must not
// interrupt. Busy when any field is set; no reader looks at a subset.
struct UpdateActivity
{
    bool isCountingDown = false;
    bool isRecording = false;
    bool isStopping = false;
    bool isTranscribing = false;
    bool isEnriching = false;
    bool isTransferring = false;
    bool isSaving = false;

    bool isBusy() const
    {
        return isCountingDown || isRecording || isStopping || isTranscribing || isEnriching || isTransferring
            || isSaving;
    }
};
