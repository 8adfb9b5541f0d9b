#include "Library/SOPRecoveryFileName.h"

#include <gtest/gtest.h>

TEST(SOPRecoveryFileName, EscapingTable)
{
    struct Case
    {
        const char *sessionID; // UTF-8
        const char *fileName;
    };
    const Case cases[] = {
        { "20251211-093000-1a2b3c4d", "20251211-093000-1a2b3c4d.sop-recovery.json" },
        { "Az09-._", "Az09-._.sop-recovery.json" },
        { "a b", "a%20b.sop-recovery.json" },
        { "a/b", "a%2Fb.sop-recovery.json" },
        { "100%", "100%25.sop-recovery.json" },
        { "caf\xC3\xA9", "caf%C3%A9.sop-recovery.json" },
        { "", ".sop-recovery.json" },
        { "..", "...sop-recovery.json" },
        { "../x", "..%2Fx.sop-recovery.json" },
        { "a\nb~", "a%0Ab%7E.sop-recovery.json" },
    };
    for (const Case &c : cases)
        EXPECT_EQ(
            SOPRecoveryFileName::forSession(QString::fromUtf8(c.sessionID)), QString::fromUtf8(c.fileName))
            << c.sessionID;
}

TEST(SOPRecoveryFileName, DistinctIdsNeverShareAName)
{
    // "%2F" escapes itself, so it cannot collide with an escaped "/".
    EXPECT_NE(SOPRecoveryFileName::forSession("a/b"), SOPRecoveryFileName::forSession("a%2Fb"));
    EXPECT_NE(SOPRecoveryFileName::forSession("a b"), SOPRecoveryFileName::forSession("a%20b"));
}
