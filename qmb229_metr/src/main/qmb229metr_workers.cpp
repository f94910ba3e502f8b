#include "qmb229metr_workers.h"

void StopWorkerAndPoll(std::atomic<int> &request, const std::atomic<int> &running) {
    request = 0;
    while (running) Delay(WORKER_POLL_S);
}

void WaitAndRelease(std::atomic<int> &functionId) {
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
        request = 0;
        return false;
    }
    functionId = id;
    return true;
}
