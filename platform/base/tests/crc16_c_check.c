/* The CRC header is also included by C protocol headers: it must compile as C. */
#include "base/crc16.h"

uint16_t base_crc16_from_c(const uint8_t *data, size_t size) {
    return base_crc16_xmodem(data, size);
}
