/*
 * Defines the shared state the header declares. Panel and tab handles start at -1 until start-up
 * loads the panels, the flags and thread-pool ids start at 0, and the channel mode starts at 2
 * with MAX_CH 8. That pair agrees with the rule elsewhere that modes below 2 give four channels.
 */
#include "qmb229metr_state.h"

#include "qmb229settings/PREF_229_file.h"

int panelHandle = -1, prefHandle = -1, umprefHandle = -1, EEPROM_HANDLE = -1, RefHandle = -1;
int MULT_TAB = -1, AUTO_TAB = -1, MANU_TAB = -1, NALA_TAB = -1;
int GENE_TAB = -1, PREC_TAB = -1, ASET_TAB = -1, VSET_TAB = -1;

UirTable UIR;
int picture[PICTURES];

std::atomic<int> MODE{0};
std::atomic<int> QMBONLINE{0};
std::atomic<int> QMB_229_ONLINE{0};
std::atomic<int> GS08ONLINE{0};
std::atomic<int> QMB_229_DOGENERATE{0};
std::atomic<int> QMB_229_GENERATE{0};
std::atomic<int> DO_INDIKATE{0};
std::atomic<int> NEED_RESTART{0};
std::atomic<int> NEED_TO_STOP_ATO_PROCESS{0};
std::atomic<int> CURRENT_PAGE{0};
std::atomic<int> CH_MODE{2};
std::atomic<int> MAX_CH{8};

std::atomic<int> RESET_THREAD_HANDLE{0};
std::atomic<int> GS_RECV_THREAD_HANDLE{0};
std::atomic<int> QMB229_RECV_THREAD_HANDLE{0};
std::atomic<int> QMB229_INDICATE_THREAD_HANDLE{0};
std::atomic<int> QMB229_CALLIBRATE_THREAD_HANDLE{0};
std::atomic<int> QMB229_VERIFICATE_THREAD_HANDLE{0};

QMB229HANDLE QMB229;
CriticalSection cs;
DeviceEntries Devices;

// Reads the type byte straight from the module record.
int ModuleType() { return QMB229.moduleType; }
