// The one bounded wait for a worker, and the popups of workers that it does not count.
#include <algorithm>
#include <string>

#include "base/deadline.h"
#include "monitor/monitor.h"
#include "monitor_internal.h"

bool MonitorWaitForWorker(const std::function<bool()>& running, int pollMs, int waitMs,
                          int* leftMs) {
    base::Deadline deadline = base::Deadline::afterMs(waitMs);
    bool ended = true;
    while (running()) {
        if (WorkerPopupsOpen > 0) {
            // The worker waits for the operator, not the other way round: the bound stands
            // still until the popup is answered.
            const int left = deadline.remainingMs();
            while (WorkerPopupsOpen > 0 && running()) Delay(pollMs / 1000.0);
            // At least one more poll: the worker clears its busy flag only after the popup.
            deadline = base::Deadline::afterMs(std::max(left, pollMs));
            continue;
        }
        const int left = deadline.remainingMs();
        if (left == 0) {
            // A worker that ended a moment ago may still wait for the events it queued (its
            // last redraw); those go first, then it is asked once more.
            ProcessSystemEvents();
            if (!running()) break;
            if (WorkerPopupsOpen > 0) continue;
            ended = false;
            break;
        }
        Delay(std::min(pollMs, left) / 1000.0);
    }
    if (leftMs) *leftMs = deadline.remainingMs();
    return ended;
}

void MonitorReportWorkerStillRunning(const char* what, int waitMs) {
    const std::string text =
        std::string("The ") + what + " did not end within " + std::to_string(waitMs / 1000) + " s.";
    // Counted as a worker's popup: a close waiting for the reset that shows it does not take the
    // operator's reading time for a stuck reset.
    MonitorWorkerPopup("Worker did not end", text.c_str());
}

void MonitorWorkerPopup(const char* title, const char* text) {
    ++WorkerPopupsOpen;
    MessagePopup(title, text);
    --WorkerPopupsOpen;
}
