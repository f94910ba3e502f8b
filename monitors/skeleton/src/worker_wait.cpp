// The one bounded wait for a worker, and the popups of workers that it does not count.
#include <string>

#include "base/deadline.h"
#include "monitor/monitor.h"
#include "monitor_internal.h"

bool MonitorWaitForWorker(const std::function<bool()>& running, int pollMs, int waitMs,
                          int* leftMs) {
    return WaitWorkerEnded(running, base::Deadline::afterMs(waitMs), pollMs, leftMs);
}

void MonitorReportWorkerStillRunning(const char* what, int waitMs) {
    const std::string text =
        std::string("The ") + what + " did not end within " + std::to_string(waitMs / 1000) + " s.";
    // The time it is up is the operator's: a close waiting for the reset that shows it does not
    // take the reading time for a stuck reset.
    MessagePopup("Worker did not end", text.c_str());
}
