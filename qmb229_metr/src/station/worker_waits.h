// Starting and stopping the workers of the thread pool by their request and running flags.
#pragma once

#include "base/deadline.h"
#include "uirt/uirt.h"

#include <atomic>
#include <functional>

// A pool function (its id; 0 = none) that has not returned yet.
bool PoolFunctionAlive(int functionId);

// Sleeps up to timeoutMs, ending early once the flag drops.
void WaitWhile(const std::atomic<int> &flag, int timeoutMs);
// Waits at most Timing.workerStopWaitMs until `alive` says the worker has ended. A worker still
// alive then is reported as `what` (log and popup). False when it still runs.
bool WaitForWorkerEnd(const std::function<bool()> &alive, const char *what);
// The same for a worker whose running flag is `running`.
bool WaitForWorkerEnd(const std::atomic<int> &running, const char *what);
// Clears the request and waits as above until the worker's running flag drops.
bool StopWorkerAndPoll(std::atomic<int> &request, const std::atomic<int> &running,
                       const char *what = nullptr);
// Clears the request, waits for the pool function to complete and releases its id.
bool StopWorkerAndRelease(std::atomic<int> &request, std::atomic<int> &functionId,
                          const char *what = nullptr);
// Stops a worker as StopWorkerAndPoll does and then waits for its pool function as
// WaitAndRelease does; one that does not end is reported once, its id released unwaited.
bool StopWorkerAndRelease(std::atomic<int> &request, const std::atomic<int> &running,
                          std::atomic<int> &functionId, const char *what);
// Waits at most Timing.workerStopWaitMs for a pool function (if any) to complete and releases its
// id; one still running finishes on its own and is reported as `what`. False when it still runs.
bool WaitAndRelease(std::atomic<int> &functionId, const char *what = nullptr);
// Runs `job` on a pool worker with `busy` raised for its time, while the calling UI thread
// waits at most Timing.workerStopWaitMs with the window usable (the controls redrawn before and
// after, so what `busy` dims shows). The job must own what it touches: a job not ended in time is
// reported as `what` and goes on alone, keeping `busy` raised until it ends. False then.
bool RunWhileBusy(std::function<void()> job, std::atomic<int> &busy, const char *what);
// Sets the request and schedules entry on the default pool. False (request cleared) when
// there is no entry, the pool refuses or the close has begun.
bool StartWorker(ThreadFunctionPtr entry, std::atomic<int> &request, std::atomic<int> &functionId);
