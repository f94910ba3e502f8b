// What the skeleton's own files share and programs do not need.
#pragma once

#include <atomic>

#include "monitor/monitor.h"

const MonitorPanels& MonitorPanelsInUse();

// The program's redraw, when it has one.
inline void MonitorRedraw() {
    if (MonitorModelInUse().drawAll) MonitorModelInUse().drawAll();
}
