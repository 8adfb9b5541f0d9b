#include "Web/WebCompanionController.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Sets or clears one variable for the test's lifetime, putting back what was there.
class ScopedVariable
{
public:
    ScopedVariable(const char *name, const char *value)
        : m_name(name)
        , m_had(qEnvironmentVariableIsSet(name))
        , m_old(qgetenv(name))
    {
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedVariable()
    {
        if (m_had)
            qputenv(m_name, m_old);
        else
            qunsetenv(m_name);
    }

private:
    const char *m_name;
    bool m_had;
    QByteArray m_old;
};

struct SandboxCase
{
    const char *name;
    const char *disableSandbox;
    const char *chromiumFlags;
    bool unavailableAsRoot;
};

class WebCompanionAvailability : public ::testing::TestWithParam<SandboxCase>
{
};

// Asking the engine to start as root with its sandbox on ends the process,
// so the companion must say so before it builds a view.
TEST_P(WebCompanionAvailability, RootNeedsTheSandboxTurnedOff)
{
    const SandboxCase &c = GetParam();
    const ScopedVariable sandbox("QTWEBENGINE_DISABLE_SANDBOX", c.disableSandbox);
    // clock: the table's flags only turn the GPU or the sandbox off; none runs a program or paces the engine
    const ScopedVariable flags("QTWEBENGINE_CHROMIUM_FLAGS", c.chromiumFlags);
    const bool unavailable = !WebCompanionController::unavailableReason().isEmpty();
    EXPECT_EQ(unavailable, ::geteuid() == 0 && c.unavailableAsRoot);
    if (unavailable) {
        EXPECT_TRUE(WebCompanionController::unavailableReason().contains(QStringLiteral("root")));
    }
}

INSTANTIATE_TEST_SUITE_P(Environments, WebCompanionAvailability,
    ::testing::Values(SandboxCase { "sandboxOn", nullptr, nullptr, true },
        SandboxCase { "sandboxOff", "1", nullptr, false },
        SandboxCase { "noSandboxFlag", nullptr, "--disable-gpu --no-sandbox", false },
        SandboxCase { "otherFlags", nullptr, "--disable-gpu", true }),
    [](const ::testing::TestParamInfo<SandboxCase> &info) { return std::string(info.param.name); });

} // namespace
