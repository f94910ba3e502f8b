// Program-wide state of QMB229_metr: panel handles, the control table UIR, the state flags
// that every part reads and writes, thread-pool ids and the module record.
//
// Flags shared between the UI thread and workers are atomics: one thread writes, another
// polls, and neither ever sees a torn or stale value.
#pragma once

#include "station_flags.h"
#include "uirt/uirt.h"

#include <QMB229API.h>

#include <atomic>

// Panel handles (for the whole process).
extern int panelHandle, prefHandle, umprefHandle, EEPROM_HANDLE, RefHandle;
// Tab page handles of the main panel and of the metrologist options.
extern int MULT_TAB, AUTO_TAB, MANU_TAB, NALA_TAB;
extern int GENE_TAB, PREC_TAB, ASET_TAB, VSET_TAB;

constexpr int CHANNELS = 8;
constexpr int BRIDGE_CHANNELS = 4;

// Control ids of page 0 and of the run buttons, by channel and role.
struct UirTable {
    int chOn[CHANNELS];              // enable ticks of channels 1-8
    int chOnAll;                     // "Все каналы"
    int range[CHANNELS];             // range rings
    int rangeAll;                    // common range ring
    int value[CHANNELS];             // value fields
    int bridge[BRIDGE_CHANNELS];     // bridge connection rings of channels 1-4
    int unbalance[BRIDGE_CHANNELS];  // test unbalance ticks of channels 1-4
    int calibrator[4];               // UADC, UDAC_R, UADC_R, UDAC
    int autoButtons[4];              // Calibrate, Verify, Write, Stop
    int manuButtons[4];              // Write, Read, Save, Load
};
extern UirTable UIR;

constexpr int PICTURES = 6;
extern int picture[PICTURES];  // grade pictures (picture store ids)

// State flags; see the connect sequence and the workers for who writes which.
extern std::atomic<int> MODE;                      // level of the running or last reset
extern std::atomic<int> QMBONLINE;                 // crates were found
extern std::atomic<int> QMB_229_ONLINE;            // the module is open
extern std::atomic<int> GS08ONLINE;                // the calibrator is open
extern std::atomic<int> QMB_229_DOGENERATE;        // module receive worker: request
extern std::atomic<int> QMB_229_GENERATE;          // module receive worker: running
extern std::atomic<int> DO_INDIKATE;               // indicator worker: request
extern std::atomic<int> NEED_RESTART;              // module worker must reconfigure
extern std::atomic<int> NEED_TO_STOP_ATO_PROCESS;  // stop request of those runs
extern std::atomic<int> CURRENT_PAGE;              // active tab page
extern std::atomic<int> CH_MODE;                   // channel mode shown in MODEEE
extern std::atomic<int> MAX_CH;                    // channels usable in that mode

// Thread-pool function ids (0 = none).
extern std::atomic<int> RESET_THREAD_HANDLE;
extern std::atomic<int> GS_RECV_THREAD_HANDLE;
extern std::atomic<int> QMB229_RECV_THREAD_HANDLE;
extern std::atomic<int> QMB229_INDICATE_THREAD_HANDLE;
extern std::atomic<int> QMB229_CALLIBRATE_THREAD_HANDLE;
extern std::atomic<int> QMB229_VERIFICATE_THREAD_HANDLE;

// The module record of the module library.
extern QMB229HANDLE QMB229;
// The program's one lock: guards the sample store between the acquisition workers.
extern CriticalSection cs;

// Device parts of the program plug in here; an empty entry is skipped, so the UI runs
// (and is tested) without them.
struct DeviceEntries {
    ThreadFunctionPtr moduleRecvWorker = nullptr;      // ModuleRecvWorker
    ThreadFunctionPtr calibratorRecvWorker = nullptr;  // CalibratorRecvWorker
    int (*switchOffCalibrator)() = nullptr;            // SETOFFGS08
    int (*switchOffModule)() = nullptr;                // SET_OFF_229
    // The crate, module and calibrator steps of the connect sequence at a level; 0 ends
    // the sequence early (no crate server), 1 lets it finish normally.
    int (*connectDevices)(int level) = nullptr;
};
extern DeviceEntries Devices;

// Module type byte of the open module's record (0 "M3", 1 "M1", 2 "M2").
int ModuleType();
