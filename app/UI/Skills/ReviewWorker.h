#pragma once

#include "Core/CancelToken.h"

#include <QString>

#include <functional>
#include <optional>

// Runs a blocking store call on a BackgroundJobs worker and hands its outcome
// back to the main thread, queued. `done` receives none on success, else the
// error's description; it must reach widgets only through QPointer, since the
// view that started the call may be gone by then. The returned token stops the
// call (and any git it runs) at once; quitting cancels every such call.
namespace ReviewWorker {

CancelToken run(std::function<void()> job, std::function<void(const std::optional<QString> &error)> done);
// The user-facing text of the exception being handled (inside a catch block).
QString currentErrorDescription();

} // namespace ReviewWorker
