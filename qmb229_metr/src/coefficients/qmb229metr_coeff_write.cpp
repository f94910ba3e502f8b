/*
 * Writes coefficient sets into the module EEPROM and keeps, for each set, the bytes last read from
 * or written to the module along with that module's serial. With that note, a write can hand the
 * replaced set to WriteEepromSettled without reading it first. WriteFabricCoeffs packs
 * coeffs[set], takes the old bytes from the note or from a read, writes, then renews or drops the
 * note according to the outcome. WriteCoeffSetsLogged walks a bitmask of sets, clears each written
 * set from CalibratedSets and logs what each failed set left, then a summary. WriteCoeffSetsShown
 * runs that on a worker through RunWhileBusy and reports a failure in a popup.
 */
#include "qmb229metr_coeff_write.h"

#include "QMB_229_FUN.h"
#include "qmb229metr_coeffs.h"
#include "qmb229metr_connection_lost.h"
#include "qmb229metr_runs.h"
#include "qmb229metr_state.h"
#include "worker_waits.h"

#include "qmb229log/log_writers.h"
#include "qmb229metrology/eeprom_layout.h"

#include "uirt/uirt.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

// Indexed by set number, so the order must follow the sets: set 0 is 2.5 V, set 1 is 5.0 V.
const char *const SetNames[COEFF_SET_COUNT] = {"2.5 V", "5.0 V"};

void Log(int logList, const std::string &text) { WRLINMES(logList, LOG_TIME, text); }

// The sets as last read from or written to the module, with the serial of that module.
struct NotedSet {
    bool known = false;
    std::string serial;
    uint8_t bytes[COEFF_SET_BYTES];
};
// One note per set, tagged with the serial it was taken from, so bytes of another module never
// stand in for the old set.
NotedSet noted[COEFF_SET_COUNT];

// Hands out the noted bytes only when the note is known and its serial equals the open module's;
// otherwise it returns false, leaves `out` untouched and the caller must read the EEPROM.
bool NotedBytes(int set, uint8_t out[COEFF_SET_BYTES]) {
    const NotedSet &n = noted[set];
    if (!n.known || n.serial != ModuleSerialText()) return false;
    std::memcpy(out, n.bytes, COEFF_SET_BYTES);
    return true;
}

}  // namespace

// A set number out of range is ignored. A null `bytes` still records the current serial but marks
// the note unknown, so the next write reads first.
void NoteModuleSet(int set, const uint8_t *bytes) {
    if (set < 0 || set >= COEFF_SET_COUNT) return;
    NotedSet &n = noted[set];
    n.known = bytes != nullptr;
    n.serial = ModuleSerialText();
    if (bytes) std::memcpy(n.bytes, bytes, COEFF_SET_BYTES);
}

int WriteFabricCoeffs(int set, EepromWriteOutcome *outcome) {
    EepromWriteOutcome dummy;
    // The dummy lets the body set the outcome unconditionally when the caller passes null.
    EepromWriteOutcome &result = outcome ? *outcome : dummy;
    result = EEPROM_WRITE_UNKNOWN;
    const int address = CoeffSetAddress(ModuleType(), set);
    // A negative address means the layout has no such set for this module type; the outcome stays
    // UNKNOWN and nothing is touched.
    if (address < 0) return -1;
    uint8_t newBytes[COEFF_SET_BYTES];
    PackCoeffSet(coeffs[set], newBytes);
    // The set it replaces, to tell afterwards which of the two the module holds.
    uint8_t oldBytes[COEFF_SET_BYTES];
    // Without a usable note the old set is read; if that read fails nothing was written, so the
    // outcome is NOT_STARTED and the read's code is returned.
    if (!NotedBytes(set, oldBytes)) {
        const int rc = ReadEepromReopening(address, oldBytes, COEFF_SET_BYTES);
        if (rc != 0) {
            result = EEPROM_WRITE_NOT_STARTED;
            return rc;
        }
    }
    const int rc = WriteEepromSettled(address, oldBytes, newBytes, COEFF_SET_BYTES, &result);
    // NEW: the module holds newBytes, which become the note. UNKNOWN: the contents cannot be told,
    // so the note is dropped. OLD keeps the earlier note, which still matches the module.
    if (result == EEPROM_WRITE_NEW)
        NoteModuleSet(set, newBytes);
    else if (result == EEPROM_WRITE_UNKNOWN)
        NoteModuleSet(set, nullptr);
    if (rc == 0 && set == ShownCoeffSet()) DrawCFTable(set);
    return rc;
}

int WriteCoeffSetsLogged(int sets, int logList, int *firstError, EepromWriteOutcome *firstLeft) {
    int failed = 0, written = 0, first = 0;
    EepromWriteOutcome firstOutcome = EEPROM_WRITE_NEW;
    std::string writtenNames;
    for (int set = 0; set < COEFF_SET_COUNT; ++set) {
        // Bit s selects set s; for example, sets = 3 writes set 0 and then set 1.
        if (!(sets & (1 << set))) continue;
        EepromWriteOutcome outcome;
        const int rc = WriteFabricCoeffs(set, &outcome);
        if (rc == 0) {
            CalibratedSets &= ~(1 << set);
            ++written;
            writtenNames += std::string(writtenNames.empty() ? "" : ", ") + SetNames[set];
            continue;
        }
        failed |= 1 << set;
        // Only the first failure's code and outcome reach the caller; later failures show only in
        // the log.
        if (first == 0) {
            first = rc;
            firstOutcome = outcome;
        }
        // OLD and NOT_STARTED both mean the old set is intact; any other outcome asks for a
        // read-back.
        const char *left = outcome == EEPROM_WRITE_OLD ? "OLD COEFFICIENTS KEPT, CRC VALID"
                           : outcome == EEPROM_WRITE_NOT_STARTED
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
    if (firstLeft) *firstLeft = firstOutcome;
    return failed;
}

int WriteCoeffSetsShown(int sets, int logList) {
    struct Written {
        int failed = 0, firstError = 0;
        EepromWriteOutcome firstLeft = EEPROM_WRITE_NEW;
    };
    // Shared with the worker, which may outlive this call.
    const auto written = std::make_shared<Written>();
    Log(logList, "WRITING TO QMB229 EEPROM...");
    // The lambda holds its own reference to the shared result, so a worker still running after a
    // timeout writes into memory that stays valid.
    const bool ended = RunWhileBusy(
        [sets, logList, written] {
            written->failed =
                WriteCoeffSetsLogged(sets, logList, &written->firstError, &written->firstLeft);
        },
        EEPROM_WRITING, "запись EEPROM");
    // The worker did not end in time: every requested set counts as failed, and no popup is shown.
    if (!ended) return sets;
    // FailureText also runs CheckLinks, so a lost link is marked offline and named above the
    // failure.
    if (written->failed)
        MessagePopup("Ошибка WriteFabricCoeffs()",
                     FailureText(written->firstError,
                                 EepromWriteFailedText(ModuleErrorText(written->firstError)) +
                                     "\n" + EepromLeftText(written->firstLeft))
                         .c_str());
    return written->failed;
}
