// Writing coefficient sets into the module's EEPROM so that no fault leaves it bad: after any
// failure the EEPROM is read back and settled on the old set or the new one, each under a
// valid CRC, and the log says which.
#pragma once

#include <cstdint>

// What the module's EEPROM holds after a coefficient write (or any settled write).
enum CoeffWriteOutcome {
    COEFF_WRITE_NOT_STARTED,  // the set it held could not be read first: nothing was written
    COEFF_WRITE_NEW_SET,      // the set written, under a valid CRC
    COEFF_WRITE_OLD_SET,      // the set it held before, under a valid CRC
    COEFF_WRITE_UNKNOWN,      // the module could not be read back
};

// Reads the module's EEPROM, reopening the module once when its connection was lost.
int ReadEepromReopening(int address, uint8_t *bytes, int size);

// Writes `size` bytes at `address` in place of `oldBytes` (what the module holds there; null
// when it could not be read) and renews the CRC. After any fault the EEPROM is read back and
// settled on the old bytes or the new ones under a valid CRC, trying again with a growing pause
// (bounded in all) while a burst of faults lasts. 0 when the new bytes are in place under a valid
// CRC, else the first failure's code; `outcome` (may be null) tells what the EEPROM holds.
int WriteEepromSettled(int address, const uint8_t *oldBytes, const uint8_t *newBytes, int size,
                       CoeffWriteOutcome *outcome = nullptr);

// Notes the bytes of a set as just read from the module (null: unknown, the read failed), so a
// later write knows the set it replaces without reading it first.
void NoteModuleSet(int set, const uint8_t *bytes);

// Writes a set and renews the EEPROM CRC; on any failure settles the EEPROM as above. 0 when
// the new set is in place under a valid CRC (checked by reading it back after a fault), else
// the first failure's code. `outcome` (may be null) tells what the EEPROM holds.
int WriteFabricCoeffs(int set, CoeffWriteOutcome *outcome = nullptr);

// Writes every set of `sets` (bit s = set s) and logs in `logList` what each failed set left
// behind, then the summary: written, partly written, or not written. A set written is no
// longer pending from a calibration. Returns the sets that failed; `firstError` (may be null)
// gets the first failure's code.
int WriteCoeffSetsLogged(int sets, int logList, int *firstError = nullptr);
