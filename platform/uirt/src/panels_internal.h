// Shared between the panel files: definitions, loading, events and user input.
#ifndef UIRT_PANELS_INTERNAL_H
#define UIRT_PANELS_INTERNAL_H

#include <optional>

#include "model.h"

class QKeyEvent;

namespace uirt {

// Registered panel definitions.
std::optional<UirPanel> findDefinition(const std::string& resourceName, int panelId);

// GUI thread: builds the panel from its definition; handle or a negative code.
int loadPanelOnGui(int parentPanel, const UirPanel& definition);

// Removes every panel (run-time shutdown).
void discardAllPanels();

// Callbacks; GUI thread, registry lock NOT held. Return the callback's result (0 without one).
int dispatchCtrlEvent(int panel, int control, int event, int eventData1, int eventData2);
int dispatchPanelEvent(int panel, int event, int eventData1, int eventData2);
// A key on a control (0 = the panel): the control's callback, then the panel's, then the
// panels that hold it as a tab page. True when a callback swallowed it.
bool dispatchKey(int panel, int control, int keyCode);
int keyCodeOf(const QKeyEvent& event);  // 0 for keys the run-time does not report

// Connects the widget's operator signals to the model and the callbacks.
void wireUserInput(int panel, int control, QWidget* widget, Kind kind);
// Installs the application-wide filter for close boxes and keys (once).
void installEventFilterOnce();

// Widget property names that tie widgets to handles.
constexpr const char* kPanelProperty = "uirtPanel";
constexpr const char* kControlProperty = "uirtControl";

}  // namespace uirt

#endif  // UIRT_PANELS_INTERNAL_H
