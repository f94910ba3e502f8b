#include "worker_waits.h"

#include "device_holders.h"
#include "redraw_request.h"
#include "station_flags.h"
#include "station_timing.h"

#include "base/deadline.h"
#include "qmb229log/log_writers.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Not waited for any longer: the worker keeps what it uses until it ends on its own, and the
// operator learns which one it was instead of a program that hangs.
void ReportWorkerNotEnded(const char *what) {
    const std::string text = LineF(
        "Поток «%s» не завершился за %g с: он освободит модуль и калибратор, когда "
        "закончится сам.",
        what ? what : "рабочий поток", Timing.workerStopWaitMs / 1000.0);
    WRLINMES(MainLogList(), LOG_TIME, text);
    MessagePopup("ВНИМАНИЕ!!!", text.c_str());
}

struct BusyJob {
    std::function<void()> job;
    std::atomic<int> *busy;
};

int RunBusyJob(void *data) {
    const std::unique_ptr<BusyJob> job(static_cast<BusyJob *>(data));
    job->job();
    // As a run's end: the multimeter page, shown meanwhile, gets its acquisition back.
    ReleaseDevicesAfterRun(*job->busy);
    // A job the window stopped waiting for gives the controls back when it ends.
    PostDeferredCall([](void *) { RequestRedraw(); }, nullptr);
    return 0;
}

}  // namespace

bool PoolFunctionAlive(int functionId) {
    if (functionId == 0) return false;
    int status = 0;
    if (CmtGetThreadPoolFunctionAttribute(DEFAULT_THREAD_POOL_HANDLE, functionId,
                                          ATTR_TP_FUNCTION_EXECUTION_STATUS, &status) != 0)
        return false;
    return status != kCmtThreadFunctionComplete;
}

void WaitWhile(const std::atomic<int> &flag, int timeoutMs) {
    WaitWorkerEnded([&flag] { return flag != 0; }, base::Deadline::afterMs(timeoutMs));
}

bool WaitForWorkerEnd(const std::function<bool()> &alive, const char *what) {
    if (WaitWorkerEnded(alive, base::Deadline::afterMs(Timing.workerStopWaitMs))) return true;
    ReportWorkerNotEnded(what);
    return false;
}

bool WaitForWorkerEnd(const std::atomic<int> &running, const char *what) {
    return WaitForWorkerEnd([&running] { return running != 0; }, what);
}

bool StopWorkerAndPoll(std::atomic<int> &request, const std::atomic<int> &running,
                       const char *what) {
    request = 0;
    return WaitForWorkerEnd(running, what);
}

bool WaitAndRelease(std::atomic<int> &functionId, const char *what) {
    int id = functionId.exchange(0);
    if (id == 0) return true;
    const bool ended = WaitWorkerEnded([id] { return PoolFunctionAlive(id); },
                                       base::Deadline::afterMs(Timing.workerStopWaitMs));
    CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
    if (!ended) ReportWorkerNotEnded(what);
    return ended;
}

bool StopWorkerAndRelease(std::atomic<int> &request, std::atomic<int> &functionId,
                          const char *what) {
    request = 0;
    return WaitAndRelease(functionId, what);
}

bool StopWorkerAndRelease(std::atomic<int> &request, const std::atomic<int> &running,
                          std::atomic<int> &functionId, const char *what) {
    if (StopWorkerAndPoll(request, running, what)) return WaitAndRelease(functionId, what);
    // Still running: it finishes on its own, its thread reclaimed then.
    if (const int id = functionId.exchange(0))
        CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
    return false;
}

bool StartWorker(ThreadFunctionPtr entry, std::atomic<int> &request, std::atomic<int> &functionId) {
    if (!entry || CloseBegun()) return false;
    request = 1;
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, entry, nullptr, &id) < 0) {
        request = 0;
        return false;
    }
    functionId = id;
    return true;
}

bool RunWhileBusy(std::function<void()> job, std::atomic<int> &busy, const char *what) {
    busy = 1;
    RequestRedraw();
    auto *owned = new BusyJob{std::move(job), &busy};
    int id = 0;
    if (CmtScheduleThreadPoolFunction(DEFAULT_THREAD_POOL_HANDLE, RunBusyJob, owned, &id) < 0) {
        // No worker to be had: the job runs here, the window waiting for it.
        RunBusyJob(owned);
    } else {
        std::atomic<int> functionId{id};
        if (!WaitForWorkerEnd(busy, what)) {
            CmtReleaseThreadPoolFunctionID(DEFAULT_THREAD_POOL_HANDLE, id);
            RequestRedraw();
            return false;
        }
        WaitAndRelease(functionId, what);
    }
    RequestRedraw();
    return true;
}
