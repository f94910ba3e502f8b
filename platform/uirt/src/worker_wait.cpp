// The one bounded wait for a worker: only the worker's own time counts against the bound.
#include <algorithm>
#include <chrono>
#include <cmath>

#include "uirt/uirt.h"

bool WaitWorkerEnded(const std::function<bool()>& running, base::Deadline deadline, int pollMs,
                     int* leftMs) {
    using base::Deadline;
    const bool unbounded = deadline.at() == Deadline::Clock::time_point::max();
    pollMs = std::max(pollMs, 1);
    double popupSeconds = PopupWaitSeconds();
    bool ended = true;
    while (running()) {
        // A popup that was up meanwhile (the worker's own, or one shown inside this very wait)
        // took the operator's time: the bound moves on by it, with at least one more poll after,
        // as the worker clears its flag only once its popup has returned.
        const double popupNow = PopupWaitSeconds();
        if (popupNow > popupSeconds && !unbounded) {
            const auto grown =
                std::chrono::milliseconds(std::lround((popupNow - popupSeconds) * 1e3));
            deadline = Deadline(std::max(
                deadline.at() + grown, Deadline::Clock::now() + std::chrono::milliseconds(pollMs)));
        }
        popupSeconds = popupNow;
        if (deadline.expired()) {
            // A worker that ended a moment ago may still wait for the events it queued (its last
            // redraw); those go first, then it is asked once more.
            ProcessSystemEvents();
            if (!running()) break;
            if (PopupWaitSeconds() > popupSeconds) continue;
            ended = false;
            break;
        }
        Delay(std::min(deadline.remainingMs(), pollMs) / 1000.0);
    }
    if (leftMs != nullptr) *leftMs = deadline.remainingMs();
    return ended;
}
