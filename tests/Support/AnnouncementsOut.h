#pragma once

#include "Support/Capture/WaitUntil.h"
#include "UI/Access/Announcer.h"

#include <QCoreApplication>

#include <memory>

namespace tandrel::test {

// Whether every announcement the application asked for so far has gone out
// (and had its time to be spoken) within `timeoutMs`. A test that acts while
// one still waits hears it joined with the outcome it waits for ("Created
// Untitled Prompt. Saved" where it waits for "Saved").
[[nodiscard]] inline bool announcementsOut(int timeoutMs = 15000)
{
    auto out = std::make_shared<bool>(false);
    Announcer::afterPending(QCoreApplication::instance(), [out] { *out = true; });
    return waitUntil([&] { return *out; }, timeoutMs);
}

} // namespace tandrel::test
