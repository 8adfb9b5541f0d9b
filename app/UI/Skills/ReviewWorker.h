#pragma once

#include <QString>

#include <functional>
#include <optional>

// Runs a blocking store call on the thread pool and hands its outcome back to
// the main thread, queued. `done` receives none on success, else the error's
// description; it must reach widgets only through QPointer, since the view
// that started the call may be gone by then.
namespace ReviewWorker {

void run(std::function<void()> job, std::function<void(const std::optional<QString> &error)> done);
// The user-facing text of the exception being handled (inside a catch block).
QString currentErrorDescription();

} // namespace ReviewWorker
