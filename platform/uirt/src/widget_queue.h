// Carries model changes to the widgets in the order they were made. Setters change the model
// under the registry lock and queue a sync or an operation in the same critical region; the
// GUI thread applies the queue (at once when the setter runs on it, else soon after).
#ifndef UIRT_WIDGET_QUEUE_H
#define UIRT_WIDGET_QUEUE_H

#include <cstdint>
#include <functional>

namespace uirt {

// Caller holds the registry lock.
void queueCtrlSync(int panel, int control);  // widget := model (whole control, but tables' cells)
void queuePanelSync(int panel);              // window title, visibility, dimming, geometry
void queueOp(std::function<void()> op);      // a GUI-thread operation with its own data

// After releasing the registry lock: on the GUI thread applies the queue now; elsewhere makes
// sure a drain is posted.
void applyQueued();
// Worker: waits until everything it queued so far was applied, at most timeoutMs.
bool waitQueueApplied(int timeoutMs);
// GUI thread: nothing queued and unapplied.
bool queueEmpty();

}  // namespace uirt

#endif  // UIRT_WIDGET_QUEUE_H
