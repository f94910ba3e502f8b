// CRC-16/XMODEM of the QMB229 EEPROM image (poly 0x1021, init 0, MSB first, no final XOR).
#pragma once

#include <cstddef>
#include <cstdint>

// Feeds one byte into *crc.
void UpdateCRC16(uint16_t* crc, uint8_t byte);

uint16_t Crc16Xmodem(const uint8_t* data, size_t size);
