/*
 * Runs work for the GUI thread from one first-in, first-out queue that holds control syncs, panel
 * syncs and free-standing operations. A sync is queued at most once while it is pending, because
 * it reads the model only when applied. Each push raises a queued counter and each applied entry
 * raises an applied counter, so a worker can wait for everything it queued. applyQueued drains at
 * once on the GUI thread or posts a single drain there. Each entry runs with the queue lock
 * released, so entries may queue more.
 */
#include "widget_queue.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <set>
#include <utility>

#include "gui_thread.h"
#include "widget_sync.h"

namespace uirt {
namespace {

struct Entry {
    enum Type { CtrlSync, PanelSync, Op } type;
    int panel = 0;
    int control = 0;
    std::function<void()> op;
};

struct Queue {
    std::mutex mutex;
    std::condition_variable applied;
    std::deque<Entry> entries;
    std::set<std::pair<int, int>> pendingCtrls;  // syncs read the model when applied: one is enough
    std::set<int> pendingPanels;
    std::uint64_t queuedSeq = 0;
    std::uint64_t appliedSeq = 0;
    // drainPosted keeps at most one posted drain waiting; draining stops a drain nested inside an
    // entry from running entries out of order.
    bool drainPosted = false;
    bool draining = false;
};

Queue& queue() {
    static Queue* q = new Queue;  // outlives static destruction; workers may still touch it
    return *q;
}

void push(Entry entry) {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.entries.push_back(std::move(entry));
    ++q.queuedSeq;
}

void drain() {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // Clearing drainPosted on entry lets a worker that pushes during this drain post another
        // one, so its entry is not left waiting.
        q.drainPosted = false;
        if (q.draining) return;  // an outer drain on this thread picks the rest up
        q.draining = true;
    }
    for (;;) {
        Entry entry;
        {
            std::lock_guard<std::mutex> lock(q.mutex);
            if (q.entries.empty()) {
                q.draining = false;
                q.applied.notify_all();
                return;
            }
            entry = std::move(q.entries.front());
            q.entries.pop_front();
            // The pending key is dropped before the sync runs, so a model change made meanwhile
            // queues a fresh sync instead of being merged into one that already read the model.
            if (entry.type == Entry::CtrlSync) q.pendingCtrls.erase({entry.panel, entry.control});
            if (entry.type == Entry::PanelSync) q.pendingPanels.erase(entry.panel);
        }
        switch (entry.type) {
        case Entry::CtrlSync: syncCtrlFromModel(entry.panel, entry.control); break;
        case Entry::PanelSync: syncPanelFromModel(entry.panel); break;
        case Entry::Op: entry.op(); break;
        }
        std::lock_guard<std::mutex> lock(q.mutex);
        ++q.appliedSeq;
        q.applied.notify_all();
    }
}

}  // namespace

void queueCtrlSync(int panel, int control) {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        // Already pending: the queued sync will read the newer model when applied, so nothing more
        // is pushed.
        if (!q.pendingCtrls.insert({panel, control}).second) return;
    }
    push(Entry{Entry::CtrlSync, panel, control, {}});
}

void queuePanelSync(int panel) {
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (!q.pendingPanels.insert(panel).second) return;
    }
    push(Entry{Entry::PanelSync, panel, 0, {}});
}

void queueOp(std::function<void()> op) { push(Entry{Entry::Op, 0, 0, std::move(op)}); }

void applyQueued() {
    if (!runtimeReady()) return;
    if (onGuiThread()) {
        drain();
        return;
    }
    Queue& q = queue();
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        if (q.drainPosted || q.entries.empty()) return;
        q.drainPosted = true;
    }
    postToGui([] { drain(); });
}

bool waitQueueApplied(int timeoutMs) {
    Queue& q = queue();
    std::unique_lock<std::mutex> lock(q.mutex);
    // Only entries queued before this call count: entries queued later do not make the caller wait
    // longer.
    const std::uint64_t target = q.queuedSeq;
    return q.applied.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return q.appliedSeq >= target; });
}

bool queueEmpty() {
    Queue& q = queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return q.entries.empty();
}

}  // namespace uirt
