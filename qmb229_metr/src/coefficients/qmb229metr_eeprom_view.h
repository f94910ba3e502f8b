// The hexadecimal view of the first 512 bytes of the module EEPROM (panel "EEPROM").
#pragma once

#include <cstdint>

// Draws the 512 bytes (32 rows of 16) with their grey levels and the address labels.
void DrawHexEeprom(const uint8_t bytes[512]);
