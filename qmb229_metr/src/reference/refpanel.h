// The module's reference voltage: read from its EEPROM, measured through the GS-08 on the
// reference panel, the ratio Kref of a new value to the stored one, and storing it with a
// new EEPROM CRC.
#pragma once

#include "eeprom_write.h"

#include <atomic>

extern double U_REF_OLD;               // stored in the module, mV
extern std::atomic<double> U_REF_NEW;  // measured (by the reference worker) or typed, mV
extern std::atomic<double> Kref;       // U_REF_NEW / U_REF_OLD, 1.0 when either is unusable

// Stored reference in mV; 0.0 when it cannot be read (or is not a usable value).
double READ_REF();
// Stores value (mV) at 496 and updates the EEPROM CRC, settling the EEPROM after a fault as a
// coefficient write does. 0, -1 for a value that is not finite and positive (nothing written),
// or the first failing step's code; `outcome` (may be null) tells what the EEPROM holds.
int Write_REF(double value, EepromWriteOutcome *outcome = nullptr);
// U_REF_OLD from the module, U_REF_NEW from page 1's numeric, Kref; all three shown.
void RefRead();
