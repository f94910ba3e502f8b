/*
 * Implements the shared GUI-test helpers around a bench held in file-scope pointers: either an
 * in-process LiveServer or a qmbd child process with a scratch state directory, whose address
 * StartBench exports through QMB_ADDRESS_ENV so the programs under test find it. Admin commands go
 * over a fresh control connection opened with the crate API. Waits poll with Delay so the UI keeps
 * processing events, and RunWhileClosing relies on a deferred call that the close's own event
 * processing runs. The rest reads and writes settings files as little-endian bytes and checks
 * popups, standard error and run-time globals after stored-file, failed-save and close scenarios.
 */
#include "monitortesting/monitor_testing.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include <cstring>

#include <gmock/gmock.h>

#include "base/deadline.h"
#include "base/testing/file_size_limit.h"
#include "base/testing/scratch_dir.h"
#include "live_server.h"
#include "monitor/monitor.h"
#include "qmbapi.h"
#include "qmbd_process.h"
#include "uirt/uirt.h"
#include "uirt/uirt_test.h"

namespace monitortesting {

namespace {

std::unique_ptr<qmbtest::LiveServer> Bench;
// Created once and never reset, so every process bench, including one started again by
// RestartBench, reuses the same state directory.
std::unique_ptr<base::testing::ScratchDir> ProcessState;  // the process bench's state
std::unique_ptr<qmbtest::QmbdProcess> BenchProcess;
// RestartBench needs these; after StartBench the element after "--port" holds the port actually
// taken rather than "0".
std::vector<std::string> ProcessArgs;  // of the last process bench

// Runs the process bench with `args`; its address, or "" when it did not come up.
std::string RunProcess(const std::vector<std::string>& args) {
    ProcessArgs = args;
    BenchProcess = std::make_unique<qmbtest::QmbdProcess>(args);
    // An empty address fails the expectation but is still returned, with the child's standard
    // error text in the failure message.
    const std::string address = BenchProcess->waitForLine("QMBD_ADDRESS=");
    EXPECT_FALSE(address.empty()) << BenchProcess->stderrText(100);
    return address;
}

}  // namespace

void StartBench(double speed, BenchKind kind, const std::string& benchFile) {
    std::string address;
    if (kind == BenchKind::InProcess) {
        // The bench file argument is used only by a process bench; the in-process server always
        // runs the default bench.
        Bench = std::make_unique<qmbtest::LiveServer>(qmbd::defaultBench(), speed);
        address = "127.0.0.1:" + std::to_string(Bench->port());
    } else {
        if (!ProcessState) ProcessState = std::make_unique<base::testing::ScratchDir>();
        std::vector<std::string> args{"--port",
                                      "0",
                                      "--no-gs08",
                                      "--speed",
                                      std::to_string(speed),
                                      "--state-dir",
                                      ProcessState->path()};
        if (!benchFile.empty()) args.insert(args.end(), {"--bench", benchFile});
        address = RunProcess(args);
        // The port it took, for a restart in the same place.
        ProcessArgs[1] = address.substr(address.rfind(':') + 1);
    }
    ::setenv(QMB_ADDRESS_ENV, address.c_str(), 1);
}

void RestartBench() {
    // An assertion in a void function returns at once, so nothing is started when no process bench
    // ran before.
    ASSERT_FALSE(ProcessArgs.empty()) << "no process bench ran";
    // The previous child is dropped before a new one is started with the same arguments.
    BenchProcess.reset();
    RunProcess(ProcessArgs);
}

// ProcessArgs is kept, so RestartBench still works after a stop.
void StopBench() {
    Bench.reset();
    BenchProcess.reset();
}

std::string BenchAdmin(const std::string& command, int* status) {
    // On a control connection of its own, as any client of the server would send it.
    QMBHANDLE h;
    std::memset(&h, 0, sizeof h);
    char reply[1024] = {0};
    int rc = QMB_Init(&h);
    if (rc == QMB_OK) {
        // The control serial makes Open reach the server's control connection rather than a crate.
        std::strcpy(h.crateSerial, QMB_CONTROL_SERIAL);
        rc = QMB_Open(&h);
        if (rc == QMB_OK) rc = QMB_AdminCommand(&h, command.c_str(), reply, sizeof reply);
        // Close runs whenever Init succeeded, even if Open or the command failed.
        QMB_Close(&h);
    }
    // Gets the first failing code of Init, Open or the command; the reply stays empty when a step
    // before the command failed.
    if (status) *status = rc;
    return reply;
}

void ClearBenchFaults() {
    // Each command turns off one fault switch; their replies and statuses are ignored.
    for (const char* reset : {"mute off", "refuse-open 0", "drop-answers 0", "fail-recv 0 error"})
        BenchAdmin(reset);
}

bool WaitFor(const std::function<bool()>& done, double seconds) {
    const auto deadline = base::Deadline::afterMs(std::lround(seconds * 1000));
    while (!done()) {
        // One last check after the deadline, so a condition that came true during the final delay
        // still counts.
        if (deadline.expired()) return done();
        Delay(0.02);
    }
    return true;
}

bool WaitForFreshTexts(int panel, const std::vector<int>& controls, int times, double seconds) {
    for (int t = 0; t < times; ++t) {
        // Emptied first so that a value shown before this round cannot satisfy the wait.
        for (int control : controls) SetCtrlVal(panel, control, "");
        UirtTestFlush();
        const bool shown = WaitFor(
            [&] {
                for (int control : controls)
                    if (UirtTestState(panel, control).value.empty()) return false;
                return true;
            },
            seconds);
        if (!shown) return false;
    }
    return true;
}

bool RunWhileClosing(const std::function<void()>& close, const std::function<void()>& during) {
    // Kept for the process: a call the close never let run finds it still there later.
    static std::function<void()> pending;
    static bool ran = false;
    pending = during;
    ran = false;
    PostDeferredCall(
        [](void*) {
            // Makes the deferred call act at most once.
            if (ran) return;
            ran = true;
            if (pending) pending();
        },
        nullptr);
    close();
    const bool ranDuringClose = ran;
    // Once the close has returned, a deferred call that runs later finds ran set and a cleared
    // function, so it does nothing.
    ran = true;  // a late call does nothing
    pending = nullptr;
    return ranDuringClose;
}

void Screenshot(int panel, const char* dirVariable, const char* name) {
    const char* dir = std::getenv(dirVariable);
    // When the variable is unset or empty, no image is saved.
    if (!dir || !*dir) return;
    UirtTestFlush();
    SavePanelImage(panel, (std::string(dir) + "/" + name + ".png").c_str());
}

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives an empty vector, the same as an empty file.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

int32_t Int32At(const std::vector<uint8_t>& b, std::size_t at) {
    // Assembled low byte first; the top byte is widened to unsigned before the shift. For example,
    // bytes 01 00 00 80 give 0x80000001, which is -2147483647.
    return static_cast<int32_t>(b[at] | b[at + 1] << 8 | b[at + 2] << 16 |
                                static_cast<uint32_t>(b[at + 3]) << 24);
}

double DoubleAt(const std::vector<uint8_t>& b, std::size_t at) {
    uint64_t bits = 0;
    // Goes from the highest byte down, so b[at] ends up as the lowest byte of the bits.
    for (int k = 7; k >= 0; --k) bits = bits << 8 | b[at + static_cast<std::size_t>(k)];
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

void PutInt32At(std::vector<uint8_t>& b, std::size_t at, int32_t value) {
    // Shifting the unsigned copy keeps the right shifts of a negative value well defined.
    const auto u = static_cast<uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<uint8_t>(u >> 8 * k);
}

void PutDoubleAt(std::vector<uint8_t>& b, std::size_t at, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int k = 0; k < 8; ++k)
        b[at + static_cast<std::size_t>(k)] = static_cast<uint8_t>(bits >> 8 * k);
}

const uint8_t STAMP_BYTES[8] = {0xF6, 0xD4, 0xEA, 0xAB, 0xAB, 0x72, 0x1C, 0x40};

void PutStampAt(std::vector<uint8_t>& bytes, std::size_t at) {
    // The caller must leave at least eight bytes from `at`, because nothing here checks the size.
    std::copy(std::begin(STAMP_BYTES), std::end(STAMP_BYTES), bytes.begin() + at);
}

bool HasStampAt(const std::vector<uint8_t>& bytes, std::size_t at) {
    // The size is checked first, so a file too short for the stamp gives false instead of reading
    // past its end.
    return at + sizeof STAMP_BYTES <= bytes.size() &&
           std::equal(std::begin(STAMP_BYTES), std::end(STAMP_BYTES), bytes.begin() + at);
}

std::vector<StoredFileCase> StoredFileCases(const std::vector<uint8_t>& shorter,
                                            const std::vector<uint8_t>& otherStamp,
                                            const std::vector<uint8_t>& longer) {
    // The cases point at the caller's vectors, which must outlive them.
    return {{"short with the stamp", &shorter, true, nullptr},
            {"other stamp", &otherStamp, false, "Settings file not used"},
            {"longer than a record", &longer, true, "Settings file kept"}};
}

void ExpectTakenOrKeptAside(const std::string& kept, const StoredFileCase& stored) {
    std::vector<std::string> titles;
    for (const auto& p : UirtTestPopups()) titles.push_back(p.title);
    if (!stored.told) {
        // An absent kept file and an empty one both read as empty here.
        EXPECT_TRUE(FileBytes(kept).empty());
        EXPECT_THAT(titles, ::testing::IsEmpty());
    } else {
        EXPECT_EQ(FileBytes(kept), *stored.file);
        EXPECT_THAT(titles, ::testing::ElementsAre(stored.told));
    }
    // Removed so the next case starts without a kept file.
    std::remove(kept.c_str());
}

void ExpectOlderRecordThenZeros(const std::vector<uint8_t>& written,
                                const std::vector<uint8_t>& older) {
    // Stops before the tail comparison, which would otherwise build an iterator past the end.
    ASSERT_GE(written.size(), older.size());
    EXPECT_TRUE(std::equal(older.begin(), older.end(), written.begin()));
    EXPECT_EQ(std::vector<uint8_t>(written.begin() + static_cast<std::ptrdiff_t>(older.size()),
                                   written.end()),
              std::vector<uint8_t>(written.size() - older.size(), 0));
}

namespace {

// Names in a directory, sorted, hidden ones too.
std::vector<std::string> Entries(const std::string& directory) {
    std::vector<std::string> names;
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(directory, ignored))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

void ExpectAFailedSaveIsSaidOnce(const std::string& path, const char* program, SaveAsked where,
                                 const std::function<void()>& save) {
    const std::vector<uint8_t> before = FileBytes(path);
    ASSERT_FALSE(before.empty()) << path;
    const std::string directory = path.substr(0, path.rfind('/'));
    // Taken beforehand so that any file the failed save leaves beside the settings shows up as a
    // new entry.
    const std::vector<std::string> entries = Entries(directory);
    UirtTestClearPopups();
    std::string said;
    {
        // No settings record fits; what the run-time writes to standard error meanwhile does.
        base::testing::FileSizeLimit full(4096);
        ::testing::internal::CaptureStderr();
        save();
        said = ::testing::internal::GetCapturedStderr();
    }
    UirtTestFlush();
    std::vector<std::string> titles;
    for (const auto& p : UirtTestPopups()) titles.push_back(p.title);
    const std::string atExit = std::string(program) + ": settings not saved at exit: ";
    if (where == SaveAsked::ByTheOperator) {
        EXPECT_THAT(titles, ::testing::ElementsAre("Settings not saved"));
        // Guards index 0 when no popup was recorded; the expectation above already reports that
        // failure.
        if (!UirtTestPopups().empty()) {
            EXPECT_THAT(UirtTestPopups()[0].message, ::testing::HasSubstr(path));
        }
        EXPECT_THAT(said, ::testing::Not(::testing::HasSubstr("settings not saved"))) << said;
    } else {
        EXPECT_THAT(titles, ::testing::IsEmpty());
        // Once, on a line of its own (the run-time may write its own lines too).
        const auto at = said.find(atExit);
        // Passes only when the message starts the text or follows a newline; a missing message
        // gives npos and fails.
        EXPECT_TRUE(at == 0 || (at != std::string::npos && said[at - 1] == '\n')) << said;
        // The first and last occurrences match only when the phrase appears once, since the check
        // above requires it to be present.
        EXPECT_EQ(said.find("settings not saved"), said.rfind("settings not saved")) << said;
    }
    EXPECT_EQ(FileBytes(path), before);
    EXPECT_EQ(Entries(directory), entries);
}

void ExpectTheCloseRefusesAClick(const std::function<void()>& close,
                                 const std::function<void()>& click) {
    int resetAccepted = -1;
    ASSERT_TRUE(RunWhileClosing(close, [&] {
        click();
        // Read inside the click, while the close is still running, so a reset the click accepted
        // is seen before the close can clear it.
        resetAccepted = ResetNow;
    }));
    EXPECT_EQ(resetAccepted, 0);
    EXPECT_EQ(ResetNow, 0);
    EXPECT_EQ(QmbBusy, 0);
    EXPECT_EQ(QmbOnline, 0);
    EXPECT_EQ(CrateOnline, 0);
    EXPECT_TRUE(UirtTestPopups().empty());
}

PanelAtPopup::PanelAtPopup(int panel, int ledControl, int serialControl)
    : UirtAtEachPopup([panel, ledControl, serialControl](const UirtPopupRecord&) {
          Seen seen;
          seen.online = QmbOnline;
          GetCtrlVal(panel, ledControl, &seen.led);
          char serial[64] = {};
          GetCtrlVal(panel, serialControl, serial);
          seen.serial = serial;
          return seen;
      }) {}

int StartProgram(int (*start)(int argc, char* argv[]), const char* name,
                 const std::string& settingsDir) {
    // The run-time keeps argv for the process, so its strings stay.
    static std::vector<std::string> texts;
    static std::vector<char*> argv;
    texts = {name, "--settings-dir", settingsDir};
    argv.clear();
    for (std::string& t : texts) argv.push_back(t.data());
    argv.push_back(nullptr);
    return start(static_cast<int>(texts.size()), argv.data());
}

}  // namespace monitortesting
