// Writing coefficient sets into the module's EEPROM, each settled after a fault on the old set
// or the new one under a valid CRC (see eeprom_write.h), and the log of what each write left.
#pragma once

#include "eeprom_write.h"

// Notes the bytes of a set as just read from the module (null: unknown, the read failed), so a
// later write knows the set it replaces without reading it first.
void NoteModuleSet(int set, const uint8_t *bytes);

// Writes a set and renews the EEPROM CRC; on any failure settles the EEPROM as
// WriteEepromSettled does. 0 when the new set is in place under a valid CRC (checked by reading
// it back after a fault), else the first failure's code. `outcome` (may be null) tells what the
// EEPROM holds.
int WriteFabricCoeffs(int set, EepromWriteOutcome *outcome = nullptr);

// Writes every set of `sets` (bit s = set s) and logs in `logList` what each failed set left
// behind, then the summary: written, partly written, or not written. A set written is no
// longer pending from a calibration. Returns the sets that failed; `firstError` (may be null)
// gets the first failure's code, `firstLeft` (may be null) what that set's write left.
int WriteCoeffSetsLogged(int sets, int logList, int *firstError = nullptr,
                         EepromWriteOutcome *firstLeft = nullptr);

// The Write of pages 1 and 2: the sets written and logged as above by a worker, while the window
// stays usable and shows the write as busy (the controls that would touch the module dimmed).
// A failure ends in a popup that names each lost link, the failure and what the EEPROM holds.
// Returns the sets that failed (all of them when the worker did not end in time).
int WriteCoeffSetsShown(int sets, int logList);
