// What the monitors' GUI tests share: an in-process bench the program finds through
// QMBD_ADDRESS, waits that keep the UI alive, screenshots on request and reading a settings file
// back as bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "uirt/uirt_test.h"

namespace monitortesting {

// Where the bench runs: in the test process, or as the qmbd program in a child process (the
// whole stack as the operator runs it).
enum class BenchKind { InProcess, Process };
// Starts the bench (the default bench at `speed`) on a free port and points QMBD_ADDRESS at it;
// a bench file replaces the default bench of a process bench.
void StartBench(double speed, BenchKind kind = BenchKind::InProcess,
                const std::string& benchFile = "");
// Stops it: a dead crate server until the next StartBench, which may choose another port.
void StopBench();
// Starts a stopped process bench again on the port it had: the crate server is back where the
// programs knew it.
void RestartBench();
// An admin command to the bench; its reply text (status in *status when given).
std::string BenchAdmin(const std::string& command, int* status = nullptr);
// Switches off every fault switch a test may have set.
void ClearBenchFaults();

// Starts a monitor program in the test process as "<name> --settings-dir <settingsDir>" through
// its start routine; what that returns (0 when the program started).
int StartProgram(int (*start)(int argc, char* argv[]), const char* name,
                 const std::string& settingsDir);

// Processes UI events until `done` holds or `seconds` pass; the last answer of `done`.
bool WaitFor(const std::function<bool()>& done, double seconds = 20.0);
// Empties the text of each control, then waits until every one shows text again, `times` over
// (so each time a fresh value arrived); false when one did not within `seconds`.
bool WaitForFreshTexts(int panel, const std::vector<int>& controls, int times = 1,
                       double seconds = 20.0);
// Runs `close` (a close sequence that waits processing events) and `during` on the UI thread at
// the first events the close processes, as an operator's click in the middle of the close would
// be. True when `during` ran.
bool RunWhileClosing(const std::function<void()>& close, const std::function<void()>& during);

// The panel as `name`.png in the directory named by the environment variable `dirVariable`,
// when that is set.
void Screenshot(int panel, const char* dirVariable, const char* name);

std::vector<uint8_t> FileBytes(const std::string& path);
// Little-endian fields of a settings file, read and written by their offset.
int32_t Int32At(const std::vector<uint8_t>& bytes, std::size_t at);
double DoubleAt(const std::vector<uint8_t>& bytes, std::size_t at);
void PutInt32At(std::vector<uint8_t>& bytes, std::size_t at, int32_t value);
void PutDoubleAt(std::vector<uint8_t>& bytes, std::size_t at, double value);
// The version stamp 7.111983 as it stands in every settings file.
extern const uint8_t STAMP_BYTES[8];
// The stamp written at `at`, and the eight bytes at `at` compared with it.
void PutStampAt(std::vector<uint8_t>& bytes, std::size_t at);
bool HasStampAt(const std::vector<uint8_t>& bytes, std::size_t at);

// A settings file that a program finds at its start: whether the program takes it, and the one
// popup (title) that tells the operator about it, nullptr for none.
struct StoredFileCase {
    const char* name;
    const std::vector<uint8_t>* file;
    bool taken;
    const char* told;
};
// The files every program meets besides its own record: an older, shorter record that holds the
// stamp (taken, its missing tail read as zero, nothing said), one with another stamp (refused,
// said at the start, kept aside silently) and one longer than a record with the stamp (its first
// record's worth taken, kept aside whole and said so at the first write over it).
std::vector<StoredFileCase> StoredFileCases(const std::vector<uint8_t>& shorter,
                                            const std::vector<uint8_t>& otherStamp,
                                            const std::vector<uint8_t>& longer);
// After a program started on the case's file has written its settings: a file nothing was said
// of leaves nothing kept aside and no popup; any other stands whole in `kept`, and its one popup
// was shown. Removes `kept`.
void ExpectTakenOrKeptAside(const std::string& kept, const StoredFileCase& stored);
// `written` begins with `older` and holds only zeros after it: an older record written back
// whole, its new fields zero.
void ExpectOlderRecordThenZeros(const std::vector<uint8_t>& written,
                                const std::vector<uint8_t>& older);

// Where a save of the settings is said when it fails: in a popup where the operator asked for it
// (a panel's OK, a menu item), on standard error at the program's end.
enum class SaveAsked { ByTheOperator, AtExit };
// Runs `save` on a full disk: the failure is said once, in the popup "Settings not saved" or as
// "<program>: settings not saved at exit: ..." on standard error, never both; the settings file
// at `path` (which must exist) stays byte for byte as it was, and nothing new is left beside it.
void ExpectAFailedSaveIsSaidOnce(const std::string& path, const char* program, SaveAsked where,
                                 const std::function<void()>& save);

// For a program on the monitor skeleton: runs `close` (the main panel's close) with `click` (a
// RESET, a crate or module choice) at its first events, as an operator's click in the middle of
// the close; the click starts no reset, and the close ends with no worker, no module, no crate
// and no popup on record.
void ExpectTheCloseRefusesAClick(const std::function<void()>& close,
                                 const std::function<void()>& click);

// For a program on the monitor skeleton: what its main panel says each time a popup waits for
// the operator, from construction to destruction. Read on the thread that shows the popup, from
// the values the program set (the widgets follow them): the module open, its LED and serial.
struct PanelSeen {
    int online = -1;
    int led = -1;
    std::string serial;
};
class PanelAtPopup : public UirtAtEachPopup<PanelSeen> {
public:
    using Seen = PanelSeen;
    PanelAtPopup(int panel, int ledControl, int serialControl);
};

}  // namespace monitortesting
