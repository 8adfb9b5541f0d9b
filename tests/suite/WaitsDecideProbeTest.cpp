#include "Support/Capture/WaitUntil.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

// Run only by tests/suite/waits_decide.py, as proof that it finds a wait whose
// answer decides nothing however it is spelt, and leaves one that decides
// alone, and names as "could not be judged" a test that crashes or hangs once
// its wait answers "not reached". Each waits for a file that is there: this program.

using namespace tandrel::test;

namespace {

bool there()
{
    return QFile::exists(QCoreApplication::applicationFilePath());
}

} // namespace

TEST(WaitsDecideProbeTest, DISABLED_DecidesNothingOrTrue)
{
    EXPECT_TRUE(waitUntil([] { return there(); }, 5000) || true);
}

TEST(WaitsDecideProbeTest, DISABLED_DecidesNothingNotTwo)
{
    EXPECT_NE(waitUntil([] { return there(); }, 5000), 2);
}

TEST(WaitsDecideProbeTest, DISABLED_DecidesNothingAnything)
{
    EXPECT_THAT(waitUntil([] { return there(); }, 5000), ::testing::_);
}

TEST(WaitsDecideProbeTest, DISABLED_DecidesNothingEmptyBranch)
{
    const bool ok = waitUntil([] { return there(); }, 5000);
    if (ok) {
    }
}

TEST(WaitsDecideProbeTest, DISABLED_DecidesNothingHeldEitherWay)
{
    const bool held = stillTrueAfter(50, [] { return there(); });
    EXPECT_EQ(held, held);
}

// A skip is green to ctest: a wait whose "not reached" only skips decides nothing.
TEST(WaitsDecideProbeTest, DISABLED_DecidesNothingSkips)
{
    if (!waitUntil([] { return there(); }, 5000))
        GTEST_SKIP() << "not there";
}

TEST(WaitsDecideProbeTest, DISABLED_Decides)
{
    ASSERT_TRUE(waitUntil([] { return there(); }, 5000));
    EXPECT_TRUE(stillTrueAfter(50, [] { return there(); }));
}

// Uses what an unasserted wait should have found: with the wait answering
// "not reached" it reads through a null pointer.
TEST(WaitsDecideProbeTest, DISABLED_UnjudgedCrashes)
{
    static const int found = 1;
    const int *volatile seen = nullptr;
    EXPECT_TRUE(waitUntil([&] {
        if (there())
            seen = &found;
        return seen != nullptr;
    }, 5000));
    EXPECT_EQ(*seen, 1);
}

// Falls back on a wait the switch does not reach: the end of a child that
// never ends by itself.
TEST(WaitsDecideProbeTest, DISABLED_UnjudgedHangs)
{
    QProcess child;
    child.start(QStringLiteral("cat"), {});
    if (!waitUntil([] { return there(); }, 5000))
        child.waitForFinished(-1);
    child.kill();
    EXPECT_TRUE(child.waitForFinished());
}

// Skips whether or not its waits answer: nothing here to judge, and named so.
TEST(WaitsDecideProbeTest, DISABLED_SkipsEitherWay)
{
    GTEST_SKIP() << "never runs";
}

// The suite's wait answers in its set-up, and each test skips when it said
// "not reached": under the switch the test skips and passes, having judged nothing.
class WaitsDecideSkipProbeTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_there = waitUntil([] { return there(); }, 5000); }
    void SetUp() override
    {
        if (!s_there)
            GTEST_SKIP() << "not there";
    }
    static bool s_there;
};

bool WaitsDecideSkipProbeTest::s_there = false;

TEST_F(WaitsDecideSkipProbeTest, DISABLED_UnjudgedSkipsUnderTheSwitch)
{
    EXPECT_TRUE(there());
}

// The second skips when the first ran before it in the same program, as a
// suite does that finds the process's one sound server taken: alone, it runs
// and its wait decides.
class WaitsDecideCompanyProbeTest : public ::testing::Test
{
protected:
    static bool s_taken;
};

bool WaitsDecideCompanyProbeTest::s_taken = false;

TEST_F(WaitsDecideCompanyProbeTest, DISABLED_First)
{
    s_taken = true;
}

TEST_F(WaitsDecideCompanyProbeTest, DISABLED_JudgedAloneAfterTheFirst)
{
    if (s_taken)
        GTEST_SKIP() << "taken by the first";
    ASSERT_TRUE(waitUntil([] { return there(); }, 5000));
}
