#pragma once

#include "Skills/MultiNeedleMatcher.h"

#include <QByteArray>
#include <QList>

#include <cstdint>

// The fixed lower-case needle lists of the line rules, and one matcher that
// finds all of them in a single pass over a line.
namespace SecurityScanNeedles {

// One bit per needle list (a needle in several lists carries several bits).
enum Group : std::uint32_t {
    stealth = 1u << 0,
    agentName = 1u << 1,
    command = 1u << 2,
    promptInjection = 1u << 3,
    hiddenPromptPhrase = 1u << 4,
    hiddenPromptMarker = 1u << 5,
    promptWord = 1u << 6,
    agentLaunch = 1u << 7,
    credential = 1u << 8,
    dynamicCode = 1u << 9,
    process = 1u << 10,
    downloader = 1u << 11,
    remoteInstallPipe = 1u << 12,
    networkTerm = 1u << 13,
    urlScheme = 1u << 14,
    networkIntent = 1u << 15,
    filesystem = 1u << 16,
    reverseShell = 1u << 17,
    // "rm -": whether the options remove folders whole is read by RecursiveRemoval.
    removal = 1u << 18,
};

// Every needle with its groups.
const QList<std::pair<QByteArray, std::uint32_t>> &needles();
const MultiNeedleMatcher &matcher();

} // namespace SecurityScanNeedles
