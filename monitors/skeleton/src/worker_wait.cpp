// The one bounded wait for a worker, and the popups of workers.
#include <algorithm>
#include <string>

#include "base/deadline.h"
#include "monitor/monitor.h"
#include "monitor_internal.h"

bool MonitorWaitForWorker(const std::function<bool()>& running, int pollMs, int waitMs,
                          int* leftMs) {
    const base::Deadline deadline = base::Deadline::afterMs(waitMs);
    bool ended = true;
    while (running()) {
        const int left = deadline.remainingMs();
        if (left == 0) {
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
    MessagePopup("Worker did not end", text.c_str());
}

void MonitorWorkerPopup(const char* title, const char* text) { MessagePopup(title, text); }
