// Getting work onto the GUI thread: fire-and-forget posts and blocking calls that never
// deadlock (the caller's wait is bounded by the run-time's shutdown).
#ifndef UIRT_GUI_THREAD_H
#define UIRT_GUI_THREAD_H

#include <functional>

namespace uirt {

bool runtimeReady();
bool onGuiThread();
// True once CloseUIRuntime started; blocked callers give up then.
bool shuttingDown();

// Runs fn on the GUI thread later (queued), from any thread.
void postToGui(std::function<void()> fn);
// Runs fn on the GUI thread and waits for it; directly when already there. Returns false
// (fn not run) when the run-time is not ready or shuts down while waiting.
bool callOnGui(const std::function<void()>& fn);

// GUI thread: handle pending events once (used by every wait loop on the GUI thread).
void pumpEventsOnce();

}  // namespace uirt

#endif  // UIRT_GUI_THREAD_H
