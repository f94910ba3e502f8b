/*
 * Defines the shared holder and close flags, all starting at 0, which means nothing holds a
 * device.
 */
#include "station_flags.h"

#include "qmb229settings/PREF_229_file.h"
#include "uirt/uirt.h"

std::atomic<int> RESET_NOW{0};
std::atomic<int> DO_CALLIBRATE{0};
std::atomic<int> EEPROM_WRITING{0};
std::atomic<int> DO_GS_REC{0};
std::atomic<int> GS_RECEIVE{0};
std::atomic<int> SerialWriting{0};
std::atomic<int> TestRunning{0};
std::atomic<int> AdjustWorkersAlive{0};
std::atomic<int> CLOSING{0};

// A pending close request counts even before CLOSING is raised.
bool CloseBegun() { return CLOSING || MainPanelCloseRequested(); }

int MainLogList() { return DEFS.userMode ? 1 : 0; }
