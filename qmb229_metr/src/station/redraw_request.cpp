/*
 * Holds the two hooks as atomic function pointers that any thread may set, clear or call.
 */
#include "redraw_request.h"

#include <atomic>

namespace {

std::atomic<void (*)()> redrawFn{nullptr};
std::atomic<void (*)()> releasedFn{nullptr};

}  // namespace

void SetRedrawRequest(void (*redraw)()) { redrawFn = redraw; }
void SetDevicesReleasedHook(void (*released)()) { releasedFn = released; }

void RequestRedraw() {
    // A single load, so an unwire meanwhile cannot leave a null to call.
    if (auto fn = redrawFn.load()) fn();
}

void TellDevicesReleased() {
    if (auto fn = releasedFn.load()) fn();
}
