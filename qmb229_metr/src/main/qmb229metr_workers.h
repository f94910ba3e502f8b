// Starting and stopping the workers of the thread pool by their request and running flags.
#pragma once

#include "uirt/uirt.h"

#include <atomic>

// Poll period of every stop wait (within the 10..1000 ms the workers are built for).
constexpr double WORKER_POLL_S = 0.05;

// Sleeps up to timeoutMs, ending early once the flag drops (looked at every 20 ms at most).
void WaitWhile(const std::atomic<int> &flag, int timeoutMs);
// Clears the request and waits until the worker's running flag drops. On the UI thread
// the wait keeps processing events, so a worker blocked in a popup can be answered.
void StopWorkerAndPoll(std::atomic<int> &request, const std::atomic<int> &running);
// Clears the request, waits for the pool function to complete and releases its id.
void StopWorkerAndRelease(std::atomic<int> &request, std::atomic<int> &functionId);
// Waits for a pool function (if any) to complete and releases its id.
void WaitAndRelease(std::atomic<int> &functionId);
// Sets the request and schedules entry on the default pool. False (request cleared) when
// there is no entry or the pool refuses.
bool StartWorker(ThreadFunctionPtr entry, std::atomic<int> &request, std::atomic<int> &functionId);
