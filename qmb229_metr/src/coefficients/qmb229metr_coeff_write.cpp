#include "qmb229metr_coeff_write.h"

#include "QMB_229_FUN.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"

#include "qmb229log/log_writers.h"
#include "qmb229metrology/eeprom_layout.h"

#include "base/deadline.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

const char *const SetNames[COEFF_SET_COUNT] = {"2.5 V", "5.0 V"};

// A read that reopens the module once when its connection was lost.
int ReadBack(int address, uint8_t *bytes, int size) {
    int rc = ReadModuleEeprom(address, bytes, size);
    if (rc != 0 && ConnectionLost(rc) && ReopenModule(&QMB229) == 0)
        rc = ReadModuleEeprom(address, bytes, size);
    return rc;
}

// The CRC renewed over what the module holds, and the whole image read back to check it.
int RenewAndCheckCrc() {
    int rc = UpdateFlashCRC(&QMB229);
    if (rc != 0) return rc;
    const int type = ModuleType();
    std::vector<uint8_t> image(static_cast<size_t>(EepromLayoutFor(type).crcAddress + 2));
    rc = ReadBack(0, image.data(), static_cast<int>(image.size()));
    if (rc != 0) return rc;
    return EepromCrcValid(image.data(), type) ? 0 : ERR_EEPROM_CRC;
}

// How long a write keeps trying after a fault: the first pause, doubled after every failed
// try up to the longest, all pauses together within their budget (a few seconds), and the
// tries ended by the deadline however slowly the module answers (a lost answer costs a whole
// exchange time-out of 2 s).
constexpr int RETRY_FIRST_PAUSE_MS = 50;
constexpr int RETRY_MAX_PAUSE_MS = 1000;
constexpr int RETRY_PAUSE_BUDGET_MS = 3000;
constexpr int RETRY_DEADLINE_MS = 15000;

// After a fault: finds which bytes the module holds (writing the new ones again when it holds
// neither whole) and leaves them under a valid CRC. A fault rarely comes alone (a disturbed
// line, a module busy for a moment), so the tries go on with a growing pause until the burst
// has passed, within the pauses' budget and the deadline.
CoeffWriteOutcome Settle(int address, const uint8_t *oldBytes, const uint8_t *newBytes, int size) {
    const base::Deadline deadline = base::Deadline::afterMs(RETRY_DEADLINE_MS);
    int pauseMs = RETRY_FIRST_PAUSE_MS, pausesLeftMs = RETRY_PAUSE_BUDGET_MS;
    std::vector<uint8_t> held(static_cast<size_t>(size));
    for (;;) {
        const int rc = ReadBack(address, held.data(), size);
        // A crate server that cannot be reached is not a burst: nothing to wait for.
        if (rc != 0 && ConnectionLost(rc)) return COEFF_WRITE_UNKNOWN;
        if (rc == 0) {
            const bool holdsNew = std::memcmp(held.data(), newBytes, size) == 0;
            const bool holdsOld = oldBytes && std::memcmp(held.data(), oldBytes, size) == 0;
            if (!holdsNew && !holdsOld)
                WriteModuleEeprom(address, newBytes, size);
            else if (RenewAndCheckCrc() == 0)
                return holdsNew ? COEFF_WRITE_NEW_SET : COEFF_WRITE_OLD_SET;
        }
        const int pause = std::min({pauseMs, pausesLeftMs, deadline.remainingMs()});
        if (pause <= 0) return COEFF_WRITE_UNKNOWN;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pausesLeftMs -= pause;
        pauseMs = std::min(2 * pauseMs, RETRY_MAX_PAUSE_MS);
    }
}

void Log(int logList, const std::string &text) { WRLINMES(logList, LOG_TIME, text); }

// The sets as last read from or written to the module, with the serial of that module.
struct NotedSet {
    bool known = false;
    std::string serial;
    uint8_t bytes[COEFF_SET_BYTES];
};
NotedSet noted[COEFF_SET_COUNT];

bool NotedBytes(int set, uint8_t out[COEFF_SET_BYTES]) {
    const NotedSet &n = noted[set];
    if (!n.known || n.serial != ModuleSerialText()) return false;
    std::memcpy(out, n.bytes, COEFF_SET_BYTES);
    return true;
}

}  // namespace

void NoteModuleSet(int set, const uint8_t *bytes) {
    if (set < 0 || set >= COEFF_SET_COUNT) return;
    NotedSet &n = noted[set];
    n.known = bytes != nullptr;
    n.serial = ModuleSerialText();
    if (bytes) std::memcpy(n.bytes, bytes, COEFF_SET_BYTES);
}

int ReadEepromReopening(int address, uint8_t *bytes, int size) {
    return ReadBack(address, bytes, size);
}

int WriteEepromSettled(int address, const uint8_t *oldBytes, const uint8_t *newBytes, int size,
                       CoeffWriteOutcome *outcome) {
    CoeffWriteOutcome dummy;
    CoeffWriteOutcome &result = outcome ? *outcome : dummy;
    int rc = WriteModuleEeprom(address, newBytes, size);
    // The CRC is renewed only after the bytes are in place, so a failed write keeps the old ones.
    if (rc == 0) rc = UpdateFlashCRC(&QMB229);
    if (rc == 0) {
        result = COEFF_WRITE_NEW_SET;
        return 0;
    }
    result = Settle(address, oldBytes, newBytes, size);
    // The bytes written are in place under a valid CRC, checked by reading them back.
    return result == COEFF_WRITE_NEW_SET ? 0 : rc;
}

int WriteFabricCoeffs(int set, CoeffWriteOutcome *outcome) {
    CoeffWriteOutcome dummy;
    CoeffWriteOutcome &result = outcome ? *outcome : dummy;
    result = COEFF_WRITE_UNKNOWN;
    const int address = CoeffSetAddress(ModuleType(), set);
    if (address < 0) return -1;
    uint8_t newBytes[COEFF_SET_BYTES];
    PackCoeffSet(coeffs[set], newBytes);
    // The set it replaces, to tell afterwards which of the two the module holds.
    uint8_t oldBytes[COEFF_SET_BYTES];
    if (!NotedBytes(set, oldBytes)) {
        const int rc = ReadBack(address, oldBytes, COEFF_SET_BYTES);
        if (rc != 0) {
            result = COEFF_WRITE_NOT_STARTED;
            return rc;
        }
    }
    const int rc = WriteEepromSettled(address, oldBytes, newBytes, COEFF_SET_BYTES, &result);
    if (result == COEFF_WRITE_NEW_SET)
        NoteModuleSet(set, newBytes);
    else if (result == COEFF_WRITE_UNKNOWN)
        NoteModuleSet(set, nullptr);
    if (rc == 0 && set == ShownCoeffSet()) DrawCFTable(set);
    return rc;
}

int WriteCoeffSetsLogged(int sets, int logList, int *firstError) {
    int failed = 0, written = 0, first = 0;
    std::string writtenNames;
    for (int set = 0; set < COEFF_SET_COUNT; ++set) {
        if (!(sets & (1 << set))) continue;
        CoeffWriteOutcome outcome;
        const int rc = WriteFabricCoeffs(set, &outcome);
        if (rc == 0) {
            CalibratedSets &= ~(1 << set);
            ++written;
            writtenNames += std::string(writtenNames.empty() ? "" : ", ") + SetNames[set];
            continue;
        }
        failed |= 1 << set;
        if (first == 0) first = rc;
        const char *left = outcome == COEFF_WRITE_OLD_SET ? "OLD COEFFICIENTS KEPT, CRC VALID"
                           : outcome == COEFF_WRITE_NOT_STARTED
                               ? "NOTHING WRITTEN, OLD COEFFICIENTS KEPT"
                               : "EEPROM NOT CHECKED, READ IT BACK BEFORE USE";
        Log(logList, LineF("ERROR IN WRITING %s SET TO EEPROM: %s", SetNames[set], left));
    }
    const std::string serial = ModuleSerialText();
    if (!failed)
        Log(logList, LineF("WRITED TO QMB229 EEPROM (S/N:%s)", serial.c_str()));
    else if (written)
        Log(logList, LineF("PARTLY WRITTEN TO QMB229 EEPROM (S/N:%s): %s SET WRITTEN",
                           serial.c_str(), writtenNames.c_str()));
    else
        Log(logList, "ERROR IN WRITING TO EEPROM");
    if (firstError) *firstError = first;
    return failed;
}
