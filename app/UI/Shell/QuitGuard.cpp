#include "UI/Shell/QuitGuard.h"

#include "Updates/AppUpdater.h"

namespace QuitGuard {

bool shouldTerminate(ActivityReader activity, SavePrompt prompt)
{
    const ActivityReader read
        = activity ? std::move(activity) : ActivityReader([] { return AppUpdater::activity(); });
    if (read().isBusy())
        return false;
    const bool proceed = prompt
        ? prompt()
        : PendingSaveLifecyclePrompt::shouldProceed(PendingSaveLifecyclePrompt::Context::quit);
    if (!proceed)
        return false;
    // The prompt may have been up for a long time.
    return !read().isBusy();
}

} // namespace QuitGuard
