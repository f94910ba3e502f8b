// A monitor built on the skeleton for tests: a small main panel (crate ring, slot ring, serial
// field), a wait panel, a stand-in module API that opens the module's channel through the crate
// API (so "in use" is the crate server's real answer) and counts its calls, an acquisition
// worker that runs until stopped, and a qmbd child process with a bench of its own.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>

#include "base/testing/scratch_dir.h"
#include "monitor/monitor.h"
#include "qmbd_process.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

enum { SKEL_MAIN = 1, SKEL_WAIT = 2 };
enum { SKEL_CRATE = 2, SKEL_SLOT = 3, SKEL_SN = 4 };

constexpr uint16_t STUB_MODULE_ID = 0x2E2E;

// Bench: crate A-1 with the model in slots 2 and 5, crate B-2 with another model only.
extern const char* const SKELETON_BENCH;

struct StubCalls {
    std::atomic<int> inits{0}, opens{0}, getConfigs{0}, closes{0};
    std::atomic<int> initResult{0}, getConfigResult{0};
    std::atomic<int> redraws{0}, workerStarts{0};
    std::atomic<int> lastOpenSlot{0};
    std::atomic<int> holdWorker{0};   // the acquisition worker runs on while set, even when stopped
    std::atomic<int> failStop{0};     // the acquisition worker's stop fails (a titled failure)
    std::atomic<int> openPauseMs{0};  // the module open takes this long
};
extern StubCalls Stub;

constexpr const char* STUB_STOP_FAILED = "Ошибка STUB_Stop!";

// The stand-in's module records: the crate record at byte 4 as in every module API.
struct StubModuleRecord {
    int32_t size;
    QMBHANDLE crate;
    char serial[16];
};

MonitorModel StubModel();

class SkeletonTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts qmbd on the skeleton's bench and points the crate API at it.
    void StartServer();
    void KillServer() { qmbd_.reset(); }
    // Admin command on the running server; true when accepted.
    bool Admin(const std::string& command);
    // Requests a reset and waits for it to end; false when it was not accepted.
    bool RunReset(int level);
    std::vector<std::string> PopupTitles();
    UirtCtrlState Ctrl(int control) { return UirtTestState(main_, control); }

    int main_ = 0;
    int wait_ = 0;
    base::testing::ScratchDir dir_;
    std::unique_ptr<qmbtest::QmbdProcess> qmbd_;
};
