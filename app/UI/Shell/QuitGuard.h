#pragma once

#include "UI/Shell/PendingSaveLifecyclePrompt.h"
#include "Updates/UpdateActivity.h"

#include <functional>

// The answer to every request to quit: refused silently while work is in
// progress, and when the unsaved-edits prompt declines.
namespace QuitGuard {

using ActivityReader = std::function<UpdateActivity()>;
using SavePrompt = std::function<bool()>;

// Defaults: AppUpdater::activity() and the quit prompt on the shared coordinator.
bool shouldTerminate(ActivityReader activity = {}, SavePrompt prompt = {});

} // namespace QuitGuard
