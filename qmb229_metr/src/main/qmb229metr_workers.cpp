/*
 * These helpers start and stop thread-pool workers through a request flag that the worker polls. A
 * stop either polls the worker's running flag or waits on the pool function id and releases it.
 * StartWorker stores that id, so it must come before the stop calls that use it.
 */
#include "qmb229metr_workers.h"

#include "base/deadline.h"

#include <algorithm>

namespace {

constexpr int WAIT_SLICE_MS = 20;

}  // namespace

void WaitWhile(const std::atomic<int> &flag, int timeoutMs) {
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    while (flag && !deadline.expired())
        Delay(std::min(deadline.remainingMs(), WAIT_SLICE_MS) / 1000.0);
}

void StopWorkerAndPoll(std::atomic<int> &request, const std::atomic<int> &running) {
    request = 0;
    while (running) Delay(WORKER_POLL_S);
}

void WaitAndRelease(std::atomic<int> &functionId) {
    // The exchange hands the id to one caller only, so a second call sees 0 and neither waits nor
    // releases it again.
    int id = functionId.exchange(0);
    if (id == 0) return;
    CmtWaitForThreadPoolFunctionCompletion(DEFAULT_THREAD_POOL_HANDLE, id,
                                           OPT_TP_PROCESS_EVENTS_WHILE_WAITING);
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
}

void StopWorkerAndRelease(std::atomic<int> &request, std::atomic<int> &functionId) {
    request = 0;
    WaitAndRelease(functionId);
}

bool StartWorker(ThreadFunctionPtr entry, std::atomic<int> &request, std::atomic<int> &functionId) {
    if (!entry) return false;
    request = 1;
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, entry, nullptr, &id) < 0) {
        // The request is cleared again so that a refused schedule leaves no raised flag behind.
        request = 0;
        return false;
    }
    functionId = id;
    return true;
}
