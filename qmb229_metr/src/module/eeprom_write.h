// Writing bytes into the module's EEPROM so that no fault leaves it bad: after any failure the
// EEPROM is read back and settled on the old bytes or the new ones, each under a valid CRC.
// The coefficient sets and the reference voltage are both written this way.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

// What the module's EEPROM holds after a settled write.
enum EepromWriteOutcome {
    EEPROM_WRITE_NOT_STARTED,  // the bytes it held could not be read first: nothing was written
    EEPROM_WRITE_NEW,          // the bytes written, under a valid CRC
    EEPROM_WRITE_OLD,          // the bytes it held before, under a valid CRC
    EEPROM_WRITE_UNKNOWN,      // the module could not be read back
};

// EEPROM access of the open module, through the module library.
int ReadModuleEeprom(int address, void *buffer, int size);
int WriteModuleEeprom(int address, const void *buffer, int size);

// Reads the module's EEPROM, reopening the module once when its connection was lost.
int ReadEepromReopening(int address, uint8_t *bytes, int size);

// Writes `size` bytes at `address` in place of `oldBytes` (what the module holds there; null
// when it could not be read) and renews the CRC. After any fault the EEPROM is read back and
// settled on the old bytes or the new ones under a valid CRC, trying again with a growing pause
// while a burst of faults lasts: no step starts later than Timing.eepromWriteTriesMs after the
// first, so the whole write ends within that and one step's own time-outs. 0 when the new bytes are
// in place under a valid CRC, else the first failure's code; `outcome` (may be null) tells what the
// EEPROM holds.
int WriteEepromSettled(int address, const uint8_t *oldBytes, const uint8_t *newBytes, int size,
                       EepromWriteOutcome *outcome = nullptr);

// The first line of a failed write's popup: what failed in the window's language, then the
// reason as the library gives it.
std::string EepromWriteFailedText(const char *reason);
// What a popup adds about the EEPROM after a failed write with this outcome.
const char *EepromLeftText(EepromWriteOutcome outcome);
