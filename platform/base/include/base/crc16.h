/* CRC-16/XMODEM (polynomial 0x1021, initial value 0, no reflection, no final XOR): the check
 * word of the QMB229 EEPROM image and of the GS-08 coefficient store.
 *
 * Plain C, so the C protocol headers of the module API libraries can use it too; C++ code
 * calls the same functions through the base namespace below. */
#ifndef BASE_CRC16_H
#define BASE_CRC16_H

#include <stddef.h>
#include <stdint.h>

static inline uint16_t base_crc16_xmodem_update(uint16_t crc, uint8_t byte) {
    int bit;
    crc ^= (uint16_t)(byte << 8);
    for (bit = 0; bit < 8; ++bit)
        crc = (uint16_t)((crc & 0x8000u) ? ((uint32_t)crc << 1) ^ 0x1021u : (uint32_t)crc << 1);
    return crc;
}

static inline uint16_t base_crc16_xmodem(const uint8_t* data, size_t size) {
    uint16_t crc = 0;
    size_t i;
    for (i = 0; i < size; ++i) crc = base_crc16_xmodem_update(crc, data[i]);
    return crc;
}

#ifdef __cplusplus
namespace base {
inline uint16_t crc16XmodemUpdate(uint16_t crc, uint8_t byte) {
    return base_crc16_xmodem_update(crc, byte);
}
inline uint16_t crc16Xmodem(const uint8_t* data, size_t size) {
    return base_crc16_xmodem(data, size);
}
}  // namespace base
#endif

#endif /* BASE_CRC16_H */
