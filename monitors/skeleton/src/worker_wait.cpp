// The one bounded wait for a worker, and the popups of workers that it does not count.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/deadline.h"
#include "monitor/monitor.h"
#include "monitor_internal.h"

bool MonitorWaitForWorker(const std::function<bool()>& running, int pollMs, int waitMs,
                          int* leftMs) {
    base::Deadline deadline = base::Deadline::afterMs(waitMs);
    double popupSeconds = PopupWaitSeconds();
    bool ended = true;
    while (running()) {
        // A popup that was up meanwhile, also one a worker showed inside this very wait's Delay,
        // took the operator's time: the bound moves on by it, with at least one more poll after.
        const double popupNow = PopupWaitSeconds();
        if (popupNow > popupSeconds) {
            const long grownMs = std::lround((popupNow - popupSeconds) * 1000.0);
            deadline =
                base::Deadline::afterMs(std::max<long>(deadline.remainingMs() + grownMs, pollMs));
            popupSeconds = popupNow;
        }
        if (WorkerPopupsOpen > 0) {
            // The worker waits for the operator, not the other way round: the bound stands
            // still until the popup is answered.
            const int left = deadline.remainingMs();
            while (WorkerPopupsOpen > 0 && running()) Delay(pollMs / 1000.0);
            // At least one more poll: the worker clears its busy flag only after the popup.
            deadline = base::Deadline::afterMs(std::max(left, pollMs));
            popupSeconds = PopupWaitSeconds();  // that time is already left out
            continue;
        }
        const int left = deadline.remainingMs();
        if (left == 0) {
            // A worker that ended a moment ago may still wait for the events it queued (its
            // last redraw); those go first, then it is asked once more.
            ProcessSystemEvents();
            if (!running()) break;
            if (WorkerPopupsOpen > 0 || PopupWaitSeconds() > popupSeconds) continue;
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
