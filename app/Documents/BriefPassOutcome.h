#pragma once

#include <QString>

#include <optional>

// How the AI brief pass of a review brief ended.
struct BriefPassOutcome
{
    // request.md and context.json were rebuilt with the AI brief.
    bool rebuilt = false;
    // The AI brief came, but the two files could not be written (both were
    // left as they were): why, as the review screen shows it.
    std::optional<QString> notWritten;
};
