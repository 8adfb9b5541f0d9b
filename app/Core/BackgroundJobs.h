#pragma once

#include "Core/CancelToken.h"

#include <QCoreApplication>

#include <chrono>
#include <functional>

// Worker threads for cancellable work that may outlive the window that
// started it: review downloads, rescans and refreshes, publications, package
// hashes. Not Qt's global pool, which the application waits for without limit
// when it ends; quitting cancels these jobs and waits only briefly.
namespace BackgroundJobs {

// Queues job on a worker with a fresh token as its thread's current one, and
// returns that token (cancel it to stop the job at its next step). The job
// hands on its own outcome and errors.
CancelToken start(std::function<void()> job);
// Cancels every job queued or running.
void cancelAll();
// Cancels every job as the application's event loop ends (aboutToQuit), so the
// wait for them afterwards is short. Connects once, whatever the calls.
void cancelAllOnQuit(QCoreApplication &application);
// True when every job has ended within the time.
bool waitForDone(std::chrono::milliseconds timeout);

} // namespace BackgroundJobs
