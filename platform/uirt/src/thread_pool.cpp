// The default thread pool. A scheduled function takes an idle thread or gets a new one, so a
// function that blocks (a popup, a device) never keeps another one waiting in a queue.
#include "thread_pool.h"
#include "base/deadline.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "gui_thread.h"
#include "uirt/uirt.h"

namespace uirt {
namespace {

constexpr int kMaxThreads = 256;
constexpr auto kGuiPollInterval = std::chrono::milliseconds(2);

struct Task {
    ThreadFunctionPtr function = nullptr;
    void* data = nullptr;
    int status = kCmtThreadFunctionPending;
    int result = 0;
};

struct Pool {
    std::mutex mutex;
    std::condition_variable work;  // a task was queued or the pool stops
    std::condition_variable done;  // a task completed
    std::deque<std::shared_ptr<Task>> queue;
    std::map<int, std::shared_ptr<Task>> tasks;  // by id, until released
    int nextId = 1;
    int threads = 0;
    int idle = 0;
    int running = 0;
    bool stopping = false;
};
Pool& pool() {
    static Pool* p = new Pool;  // detached threads may outlive static destruction
    return *p;
}

void workerLoop() {
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    for (;;) {
        ++p.idle;
        p.work.wait(lock, [&] { return p.stopping || !p.queue.empty(); });
        --p.idle;
        if (p.queue.empty()) break;  // stopping
        std::shared_ptr<Task> task = p.queue.front();
        p.queue.pop_front();
        task->status = kCmtThreadFunctionExecuting;
        ++p.running;
        lock.unlock();
        const int result = task->function(task->data);
        lock.lock();
        task->result = result;
        task->status = kCmtThreadFunctionComplete;
        --p.running;
        p.done.notify_all();
    }
    --p.threads;
    p.done.notify_all();
}

std::shared_ptr<Task> findTask(int pool_, int id) {
    if (pool_ != DEFAULT_THREAD_POOL_HANDLE) return nullptr;
    Pool& p = pool();
    auto it = p.tasks.find(id);
    return it == p.tasks.end() ? nullptr : it->second;
}

// Waits for the task; the GUI thread keeps handling events so a worker waiting on it (a
// popup, a queued control change) can finish.
int waitTask(const std::shared_ptr<Task>& task, int timeoutMs) {
    Pool& p = pool();
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    const bool gui = onGuiThread();
    std::unique_lock<std::mutex> lock(p.mutex);
    while (task->status != kCmtThreadFunctionComplete) {
        if (timeoutMs >= 0 && deadline.expired()) return UIE_TIMEOUT;
        if (gui) {
            lock.unlock();
            pumpEventsOnce();
            lock.lock();
            p.done.wait_for(lock, kGuiPollInterval);
        } else {
            p.done.wait_for(lock, std::chrono::milliseconds(50));
        }
    }
    return 0;
}

}  // namespace

void threadPoolShutdown(int timeoutMs) {
    Pool& p = pool();
    std::unique_lock<std::mutex> lock(p.mutex);
    p.stopping = true;
    // Functions that never started are over: whoever waits for them must not wait forever.
    for (const std::shared_ptr<Task>& task : p.queue) {
        task->status = kCmtThreadFunctionComplete;
        task->result = UIE_NOT_INITIALIZED;
    }
    p.queue.clear();
    p.done.notify_all();
    p.work.notify_all();
    // One time-out for both: the running functions end, then their threads leave.
    const base::Deadline deadline = base::Deadline::afterMs(timeoutMs);
    p.done.wait_until(lock, deadline.at(), [&] { return p.running == 0; });
    p.done.wait_until(lock, deadline.at(), [&] { return p.threads == 0; });
    p.tasks.clear();
    p.stopping = false;  // a later InitUIRuntime (tests) starts afresh
}

}  // namespace uirt

using namespace uirt;

int CmtScheduleThreadPoolFunction(int poolHandle, ThreadFunctionPtr function, void* functionData,
                                  int* functionId) {
    if (poolHandle != DEFAULT_THREAD_POOL_HANDLE || function == nullptr) return UIE_BAD_ARGUMENT;
    Pool& p = pool();
    std::lock_guard<std::mutex> lock(p.mutex);
    if (p.stopping) return UIE_NOT_INITIALIZED;
    if (p.idle <= static_cast<int>(p.queue.size())) {
        if (p.threads >= kMaxThreads) return UIE_TOO_MANY_THREADS;
        std::thread(workerLoop).detach();  // the pool lives as long as the process
        ++p.threads;
    }
    auto task = std::make_shared<Task>();
    task->function = function;
    task->data = functionData;
    const int id = p.nextId++;
    p.tasks[id] = task;
    p.queue.push_back(task);
    p.work.notify_one();
    if (functionId != nullptr) *functionId = id;
    return 0;
}

int CmtWaitForThreadPoolFunctionCompletion(int poolHandle, int functionId, int /*options*/) {
    std::shared_ptr<Task> task;
    {
        std::lock_guard<std::mutex> lock(pool().mutex);
        task = findTask(poolHandle, functionId);
    }
    if (!task) return UIE_INVALID_FUNCTION_ID;
    return waitTask(task, -1);
}

int CmtWaitForThreadPoolFunctionCompletionTimeout(int poolHandle, int functionId, int timeoutMs) {
    if (timeoutMs < 0) return UIE_BAD_ARGUMENT;
    std::shared_ptr<Task> task;
    {
        std::lock_guard<std::mutex> lock(pool().mutex);
        task = findTask(poolHandle, functionId);
    }
    if (!task) return UIE_INVALID_FUNCTION_ID;
    return waitTask(task, timeoutMs);
}

int CmtGetThreadPoolFunctionAttribute(int poolHandle, int functionId, int attribute, int* value) {
    if (value == nullptr) return UIE_BAD_ARGUMENT;
    std::lock_guard<std::mutex> lock(pool().mutex);
    std::shared_ptr<Task> task = findTask(poolHandle, functionId);
    if (!task) return UIE_INVALID_FUNCTION_ID;
    switch (attribute) {
    case ATTR_TP_FUNCTION_EXECUTION_STATUS: *value = task->status; return 0;
    case ATTR_TP_FUNCTION_RETURN_VALUE: *value = task->result; return 0;
    default: return UIE_BAD_ATTRIBUTE;
    }
}

int CmtReleaseThreadPoolFunctionID(int poolHandle, int functionId) {
    std::lock_guard<std::mutex> lock(pool().mutex);
    if (!findTask(poolHandle, functionId)) return UIE_INVALID_FUNCTION_ID;
    pool().tasks.erase(functionId);
    return 0;
}
