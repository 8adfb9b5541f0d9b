#include "Support/HelperProcess.h"

#include <cstdlib>
#include <map>
#include <string>

namespace tandrel::test {
namespace {

std::map<std::string, HelperMain> &helpers()
{
    static std::map<std::string, HelperMain> registry;
    return registry;
}

} // namespace

bool registerHelper(const char *name, HelperMain main)
{
    helpers()[name] = main;
    return true;
}

std::optional<int> runRequestedHelper(int argc, char **argv)
{
    const char *requested = std::getenv("TANDREL_TEST_HELPER");
    if (!requested || !*requested)
        return std::nullopt;
    const auto found = helpers().find(requested);
    if (found == helpers().end())
        return 127;
    return found->second(argc, argv);
}

} // namespace tandrel::test
