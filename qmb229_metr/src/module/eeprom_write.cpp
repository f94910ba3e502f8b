#include "eeprom_write.h"

#include "QMB_229_FUN.h"
#include "qmb229metr_state.h"

#include "qmb229metrology/eeprom_layout.h"

#include "base/deadline.h"
#include "station_timing.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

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

// After a fault: finds which bytes the module holds (writing the new ones again when it holds
// neither whole) and leaves them under a valid CRC. A fault rarely comes alone (a disturbed
// line, a module busy for a moment), so the tries go on with a growing pause until the burst
// has passed, within the pauses' budget (a few seconds) and the deadline: no step starts once
// it has passed, however slowly the module answers (a lost answer costs a whole exchange
// time-out of 2 s).
EepromWriteOutcome Settle(int address, const uint8_t *oldBytes, const uint8_t *newBytes, int size,
                          const base::Deadline &deadline) {
    const int maxPauseMs = Timing.eepromRetryMaxPauseMs;
    int pauseMs = Timing.eepromRetryFirstPauseMs, pausesLeftMs = Timing.eepromRetryPauseBudgetMs;
    std::vector<uint8_t> held(static_cast<size_t>(size));
    while (!deadline.expired()) {
        const int rc = ReadBack(address, held.data(), size);
        // A crate server that cannot be reached is not a burst: nothing to wait for.
        if (rc != 0 && ConnectionLost(rc)) return EEPROM_WRITE_UNKNOWN;
        if (rc == 0 && !deadline.expired()) {
            const bool holdsNew = std::memcmp(held.data(), newBytes, size) == 0;
            const bool holdsOld = oldBytes && std::memcmp(held.data(), oldBytes, size) == 0;
            if (!holdsNew && !holdsOld)
                WriteModuleEeprom(address, newBytes, size);
            else if (RenewAndCheckCrc() == 0)
                return holdsNew ? EEPROM_WRITE_NEW : EEPROM_WRITE_OLD;
        }
        const int pause = std::min({pauseMs, pausesLeftMs, deadline.remainingMs()});
        if (pause <= 0) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pausesLeftMs -= pause;
        pauseMs = std::min(2 * pauseMs, maxPauseMs);
    }
    return EEPROM_WRITE_UNKNOWN;
}

}  // namespace

int ReadModuleEeprom(int address, void *buffer, int size) {
    return QMB229_ReadEeprom(&QMB229, address, buffer, size);
}

int WriteModuleEeprom(int address, const void *buffer, int size) {
    return QMB229_WriteEeprom(&QMB229, address, buffer, size);
}

int ReadEepromReopening(int address, uint8_t *bytes, int size) {
    return ReadBack(address, bytes, size);
}

int WriteEepromSettled(int address, const uint8_t *oldBytes, const uint8_t *newBytes, int size,
                       EepromWriteOutcome *outcome) {
    EepromWriteOutcome dummy;
    EepromWriteOutcome &result = outcome ? *outcome : dummy;
    // One deadline for the whole write: the first try and every try after a fault.
    const base::Deadline deadline = base::Deadline::afterMs(Timing.eepromWriteTriesMs);
    int rc = WriteModuleEeprom(address, newBytes, size);
    // The CRC is renewed only after the bytes are in place, so a failed write keeps the old ones.
    if (rc == 0) rc = UpdateFlashCRC(&QMB229);
    if (rc == 0) {
        result = EEPROM_WRITE_NEW;
        return 0;
    }
    result = Settle(address, oldBytes, newBytes, size, deadline);
    // The bytes written are in place under a valid CRC, checked by reading them back.
    return result == EEPROM_WRITE_NEW ? 0 : rc;
}

std::string EepromWriteFailedText(const char *reason) {
    return std::string("Запись в EEPROM модуля не удалась: ") + (reason ? reason : "");
}

const char *EepromLeftText(EepromWriteOutcome outcome) {
    switch (outcome) {
    case EEPROM_WRITE_NEW: return "";
    case EEPROM_WRITE_OLD: return "В модуле осталось прежнее значение, контрольная сумма верна.";
    case EEPROM_WRITE_NOT_STARTED: return "Ничего не записано.";
    case EEPROM_WRITE_UNKNOWN: break;
    }
    return "EEPROM не проверена: прочтите её, прежде чем пользоваться модулем.";
}
