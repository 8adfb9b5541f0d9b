#pragma once

// How long the stop waits for browser evidence still in flight.
struct BrowserEvidenceDrainPolicy
{
    double quietPeriodSeconds = 0.6;
    double timeoutSeconds = 2.0;
};
