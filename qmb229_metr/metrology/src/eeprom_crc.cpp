/*
 * CRC-16 with polynomial 0x1021, processed most significant bit first, one byte at a time.
 * Crc16Xmodem starts from zero and runs it over a buffer, so empty input gives 0.
 */
#include "qmb229metrology/eeprom_crc.h"

void UpdateCRC16(uint16_t* crc, uint8_t byte)
{
    uint16_t c = uint16_t(*crc ^ uint16_t(byte) << 8);
    for (int bit = 0; bit < 8; ++bit)
        c = (c & 0x8000u) ? uint16_t(c << 1 ^ 0x1021u) : uint16_t(c << 1);
    *crc = c;
}

uint16_t Crc16Xmodem(const uint8_t* data, size_t size)
{
    uint16_t crc = 0;
    for (size_t i = 0; i < size; ++i)
        UpdateCRC16(&crc, data[i]);
    return crc;
}
