/*
 * Word protocol of the QMB229 module: the one definition that the module API (QMB229API) and the
 * module simulation inside qmbd both include. Pure constants and pure functions, C and C++.
 *
 * Every word is 32 bits and travels through the crate API on the module's channel.
 *
 * Command words (computer -> module) and answers (module -> computer):
 *   bits 0-7   command code; bit 5 is the parity bit
 *   bits 8-11  slot number - 1
 *   bits 12-15 0x8
 *   bits 16-31 data
 * Parity: exclusive or of bits 0-4 and 16-31, stored in bit 5. Bits 12-15 equal to 0x8 mark a
 * command or answer; data words never carry 0x8 there, so a reader can tell them apart.
 *
 * Module behaviour per command (every answer carries a freshly computed parity bit):
 *   READ_TYPE      answer: echo with the module type in data bits 16-23
 *   CONFIG         data = QMB229_CFG_* bits; echo
 *   CONFIG_CHANNEL data = logical channel (index | bridge << 4 | range << 8); echo
 *   CONFIG_APPLY   echo, or ERROR (QMB229_ERR_CONFIG) when the channel list does not fit the mode
 *   START          echo, then ADC pairs (two words per logical channel per sample set)
 *   TEST_START     data = test stream rate in words per millisecond; echo, then test data words;
 *                  TEST_COMMAND words are answered with TEST_ANSWER / TEST_SEQ_ERROR
 *   STOP           drops every queued data word, then echo (so the echo is the last word)
 *   EE_ADDRESS     data = byte address; echo, or ERROR (ADDRESS, BUSY)
 *   EE_READ        data = byte count n (address + n within the EEPROM); n answers EE_READ with the
 *                  byte in data bits 16-23, or one ERROR (ADDRESS, BUSY)
 *   EE_WRITE       data = one byte for the write buffer; no answer
 *   EE_COMMIT      writes the buffered bytes at the address; echo, or ERROR (BUSY, WRITE, ADDRESS)
 *   READ_SERIAL    8 answers READ_SERIAL, each with two characters (low byte first) of the
 *                  16-character serial text in data bits 16-31
 *   SERIAL_UNLOCK  data = access code; echo, or ERROR (ACCESS)
 *   SERIAL_CHAR    data = index << 8 | character; no answer
 *   SERIAL_COMMIT  stores the written characters as the serial (needs SERIAL_UNLOCK first); echo,
 *                  or ERROR (ACCESS, BUSY, or WRITE for a text qmb229_serial_acceptable refuses)
 *   LOAD_RANGE, LOAD_SELECT, LOAD_ADC_MODE, LOAD_VALUE: coefficient loading into the ADC of the
 *                  current configuration; each word is echoed except the first LOAD_VALUE of a
 *                  pair (high byte, then middle << 8 | low byte), whose pair answers once with the
 *                  echo of its second word.
 *   any other code ERROR (UNKNOWN)
 * A command with a wrong parity bit answers ERROR (PARITY); one whose slot field is not the
 * module's answers ERROR (SLOT).
 *
 * ADC pair (module -> computer), one per logical channel per sample set, channels in table order:
 *   word A: bits 16-31 high half of the signed 32-bit code, bits 12-15 0xA, bits 8-11 logical
 *           channel index, bits 0-7 sample counter (mod 256)
 *   word B: bits 16-31 low half of the code, bits 12-15 0xB, bits 8-11 logical channel index,
 *           bits 0-7 check byte (qmb229_pair_check)
 *   The code is in units of FS(range) / 2^23 mV (FS below), the same units as the coefficient
 * codes. Test data word (interface test): bits 16-31 a counter that grows by one per word, bits
 * 12-15 0xC, bits 0-11 the low 12 bits of the counter's complement.
 */
#ifndef QMB229_PROTOCOL_H
#define QMB229_PROTOCOL_H

#include <stddef.h>
#include <stdint.h>

#include "base/crc16.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QMB229_MODULE_ID 0xE5E5u

/* Command word fields. */
#define QMB229_WORD_MARK 0x8000u
#define QMB229_PARITY_BIT 0x20u
#define QMB229_SLOT_SHIFT 8
#define QMB229_DATA_SHIFT 16
#define QMB229_TAG_MASK 0xF000u

/* Command codes (bit 5 clear). */
#define QMB229_CMD_LOAD_RANGE 0xC2u
#define QMB229_CMD_LOAD_SELECT 0xC3u
#define QMB229_CMD_LOAD_ADC_MODE 0xC5u
#define QMB229_CMD_LOAD_VALUE 0xC7u
#define QMB229_CMD_READ_SERIAL 0xCAu
#define QMB229_CMD_SERIAL_UNLOCK 0xCBu
#define QMB229_CMD_SERIAL_CHAR 0xCCu
#define QMB229_CMD_SERIAL_COMMIT 0xCDu
#define QMB229_CMD_CONFIG 0xD0u
#define QMB229_CMD_CONFIG_CHANNEL 0xD1u
#define QMB229_CMD_CONFIG_APPLY 0xD2u
#define QMB229_CMD_START 0xD3u
#define QMB229_CMD_STOP 0xD4u
#define QMB229_CMD_EE_ADDRESS 0xD5u
#define QMB229_CMD_EE_READ 0xD6u
#define QMB229_CMD_EE_WRITE 0xD7u
#define QMB229_CMD_TEST_START 0xD8u
#define QMB229_CMD_EE_COMMIT 0xD9u
#define QMB229_CMD_READ_TYPE 0xDAu
#define QMB229_REPLY_ERROR 0xDBu
#define QMB229_TEST_SEQ_ERROR 0xDCu
#define QMB229_TEST_COMMAND 0xDDu /* also the normal answer to it */

/* Data of an ERROR answer. */
#define QMB229_ERR_PARITY 1u
#define QMB229_ERR_SLOT 2u
#define QMB229_ERR_BUSY 3u
#define QMB229_ERR_ADDRESS 4u
#define QMB229_ERR_WRITE 5u
#define QMB229_ERR_ACCESS 6u
#define QMB229_ERR_UNKNOWN 7u
#define QMB229_ERR_CONFIG 8u
#define QMB229_ERR_NOT_CONFIGURED 9u

/* CONFIG data bits. */
#define QMB229_CFG_MODE_MASK 0x3u  /* channel mode 0, 1, 2 */
#define QMB229_CFG_FACTORY 0x10u   /* apply the stored coefficients */
#define QMB229_CFG_REF_5V 0x20u    /* reference 5.0 V (else 2.5 V) */
#define QMB229_CFG_NO_OFFSET 0x40u /* ignore the offset codes (mid-scale) */
#define QMB229_CFG_COUNT_SHIFT 8   /* logical channel count in bits 8-11 */

/* Channel modes and their channel limits. */
#define QMB229_MODE_4CH_MIDDLE 0
#define QMB229_MODE_4CH_HIGH 1
#define QMB229_MODE_8CH_HIGH 2
#define QMB229_CHANNELS 8
#define QMB229_RANGES 8
#define QMB229_BRIDGE_MODES 7
/* Sample sets per second of each channel mode at speed factor 1. */
#define QMB229_RATE_MODE0 500
#define QMB229_RATE_MODE1 100
#define QMB229_RATE_MODE2 50

/* Data word tags (bits 12-15). */
#define QMB229_TAG_PAIR_A 0xA000u
#define QMB229_TAG_PAIR_B 0xB000u
#define QMB229_TAG_TEST 0xC000u

/* Service access code for writing the serial number. */
#define QMB229_SERIAL_ACCESS_CODE 41726u
#define QMB229_SERIAL_LEN 16

/* Module types (answer to READ_TYPE) and EEPROM sizes. */
#define QMB229_TYPE_M3 0
#define QMB229_TYPE_M1 1
#define QMB229_TYPE_M2 2
#define QMB229_EEPROM_SMALL 512
#define QMB229_EEPROM_LARGE 4096

/* EEPROM layout (byte addresses). */
#define QMB229_EE_SET1 100     /* coefficient set of the 5.0 V reference */
#define QMB229_EE_SET0 600     /* coefficient set of the 2.5 V reference (types 1, 2) */
#define QMB229_EE_SET_SIZE 384 /* 64 records of 6 bytes: range (outer) by channel (inner) */
#define QMB229_EE_RECORD 6     /* offset code then scale code, 3 bytes little-endian each */
#define QMB229_EE_REF 496      /* reference voltage, double little-endian, mV */
#define QMB229_EE_CRC_SMALL 510
#define QMB229_EE_CRC_LARGE 4094

/* Coefficient codes. */
#define QMB229_CODE_MID 8388608   /* 2^23: offset code of zero; data code of full scale */
#define QMB229_CODE_HALF 4194304  /* 2^22 */
#define QMB229_SCALE_UNIT 5848298 /* scale code of gain 1.0 */

static inline uint32_t qmb229_eval_parity(uint32_t word) {
    uint32_t bits = (word & 0x1Fu) | (word & 0xFFFF0000u);
    bits ^= bits >> 16;
    bits ^= bits >> 8;
    bits ^= bits >> 4;
    bits ^= bits >> 2;
    bits ^= bits >> 1;
    return bits & 1u;
}

/* 1 when bit 5 of the word does not hold its parity. */
static inline int qmb229_check_parity(uint32_t word) {
    return ((word & QMB229_PARITY_BIT) ? 1u : 0u) != qmb229_eval_parity(word);
}

static inline uint32_t qmb229_with_parity(uint32_t word) {
    word &= ~QMB229_PARITY_BIT;
    return word | (qmb229_eval_parity(word) ? QMB229_PARITY_BIT : 0u);
}

/* Command or answer word for slot 1-16 with the parity bit set. */
static inline uint32_t qmb229_command(uint32_t code, int slot, uint32_t data) {
    uint32_t w = (code & 0xDFu) | ((uint32_t)((slot - 1) & 0xF) << QMB229_SLOT_SHIFT) |
                 QMB229_WORD_MARK | ((data & 0xFFFFu) << QMB229_DATA_SHIFT);
    return qmb229_with_parity(w);
}

/* 1 when the module takes `text` as its serial: 1-16 bytes, none a control character; any other
 * byte (UTF-8 text included) is kept as written. */
static inline int qmb229_serial_acceptable(const char *text, size_t length) {
    size_t k;
    if (length == 0 || length > QMB229_SERIAL_LEN) return 0;
    for (k = 0; k < length; ++k) {
        const unsigned char c = (unsigned char)text[k];
        if (c < 0x20u || c == 0x7Fu) return 0;
    }
    return 1;
}

static inline int qmb229_is_answer(uint32_t word) {
    return (word & QMB229_TAG_MASK) == QMB229_WORD_MARK;
}
static inline uint32_t qmb229_word_code(uint32_t word) { return word & 0xDFu; }
static inline int qmb229_word_slot(uint32_t word) { return (int)((word >> 8) & 0xFu) + 1; }
static inline uint32_t qmb229_word_data(uint32_t word) { return word >> 16; }

/* Logical channel as sent with CONFIG_CHANNEL. */
static inline uint32_t qmb229_config_channel(int index, int range, int bridge) {
    return (uint32_t)(index & 0xF) | ((uint32_t)(bridge & 0xF) << 4) |
           ((uint32_t)(range & 0xF) << 8);
}

static inline uint32_t qmb229_pair_check(int32_t code, int channel, uint32_t counter) {
    uint32_t c = (uint32_t)code;
    return (c ^ (c >> 8) ^ (c >> 16) ^ (c >> 24) ^ (uint32_t)channel ^ counter ^ 0x5Au) & 0xFFu;
}

static inline void qmb229_encode_pair(int32_t code, int channel, uint32_t counter,
                                      uint32_t out[2]) {
    uint32_t c = (uint32_t)code;
    out[0] = (c & 0xFFFF0000u) | QMB229_TAG_PAIR_A | ((uint32_t)(channel & 0xF) << 8) |
             (counter & 0xFFu);
    out[1] = (c << 16) | QMB229_TAG_PAIR_B | ((uint32_t)(channel & 0xF) << 8) |
             qmb229_pair_check(code, channel, counter & 0xFFu);
}

/* 0 with *code and *channel set, -1 when the two words are not one well-formed pair. */
static inline int qmb229_decode_pair(uint32_t a, uint32_t b, int32_t *code, int *channel) {
    if ((a & QMB229_TAG_MASK) != QMB229_TAG_PAIR_A || (b & QMB229_TAG_MASK) != QMB229_TAG_PAIR_B)
        return -1;
    if (((a >> 8) & 0xFu) != ((b >> 8) & 0xFu)) return -1;
    int32_t c = (int32_t)((a & 0xFFFF0000u) | (b >> 16));
    int ch = (int)((a >> 8) & 0xFu);
    if ((b & 0xFFu) != qmb229_pair_check(c, ch, a & 0xFFu)) return -1;
    *code = c;
    *channel = ch;
    return 0;
}

static inline uint32_t qmb229_test_word(uint32_t counter) {
    counter &= 0xFFFFu;
    return (counter << 16) | QMB229_TAG_TEST | (~counter & 0xFFFu);
}
static inline int qmb229_is_test_word(uint32_t word) {
    return (word & QMB229_TAG_MASK) == QMB229_TAG_TEST &&
           (word & 0xFFFu) == (~(word >> 16) & 0xFFFu);
}

/* Full scale of the codes in mV: 10, 20, 40, 80, 5, 10, 20, 40 for ranges 0-7. */
static inline int qmb229_full_scale_mv(int range) {
    return ((1 << (range % 4)) * 10) / (1 << (range / 4));
}
/* Span of the input range in mV (what the range can show): 10, 20, 40, 80 for both kinds. */
static inline int qmb229_range_span_mv(int range) { return 10 << (range % 4); }
static inline int qmb229_range_bipolar(int range) { return range < 4; }

/* Offset value factor k(r): 2^22 / scale unit on ranges 0-3, half of it on ranges 4-7. */
static inline double qmb229_offset_factor(int range) {
    double k = (double)QMB229_CODE_HALF / (double)QMB229_SCALE_UNIT;
    return range < 4 ? k : k / 2.0;
}

/* Gain of a scale code and offset (mV) of an offset code, as the calibration defines them. */
static inline double qmb229_scale_of_code(uint32_t scaleCode) {
    return (double)scaleCode / (double)QMB229_SCALE_UNIT;
}
static inline double qmb229_offset_of_code(uint32_t offsetCode, int range) {
    double counts = ((double)offsetCode - (double)QMB229_CODE_MID) / qmb229_offset_factor(range);
    return counts * qmb229_full_scale_mv(range) / (double)QMB229_CODE_MID;
}

/* Corrected reading of a raw reading `raw` (mV) with the stored codes; exactly undoes
 * raw = gain * u + offset for the codes the calibration computes:
 *   ranges 0-3: the offset code holds the raw offset, so u = (raw - offset) * scale
 *   ranges 4-7: the offset code holds the offset after the gain, so u = raw * scale - offset */
static inline double qmb229_apply_codes(double raw, int range, uint32_t offsetCode,
                                        uint32_t scaleCode) {
    double scale = qmb229_scale_of_code(scaleCode);
    double offset = qmb229_offset_of_code(offsetCode, range);
    return range < 4 ? (raw - offset) * scale : raw * scale - offset;
}

/* The EEPROM image's check word: CRC-16/XMODEM (base/crc16.h) of the bytes before it. */
static inline uint16_t qmb229_crc16_update(uint16_t crc, uint8_t byte) {
    return base_crc16_xmodem_update(crc, byte);
}
static inline uint16_t qmb229_crc16(const uint8_t *data, int size) {
    return base_crc16_xmodem(data, size > 0 ? (size_t)size : 0);
}

static inline int qmb229_eeprom_size(int moduleType) {
    return moduleType == QMB229_TYPE_M3 ? QMB229_EEPROM_SMALL : QMB229_EEPROM_LARGE;
}
static inline int qmb229_crc_address(int moduleType) {
    return moduleType == QMB229_TYPE_M3 ? QMB229_EE_CRC_SMALL : QMB229_EE_CRC_LARGE;
}
/* Byte address of the record of (set, range, channel); set 1 = 5.0 V, set 0 = 2.5 V. */
static inline int qmb229_record_address(int set, int range, int channel) {
    return (set == 1 ? QMB229_EE_SET1 : QMB229_EE_SET0) + range * 48 + channel * QMB229_EE_RECORD;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QMB229_PROTOCOL_H */
