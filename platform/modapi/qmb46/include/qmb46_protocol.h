/*
 * Word protocol of the QMB46 module (32 inputs, one 24-bit ADC behind a multiplexer): the one
 * definition that the module API (QMB46API) and the module simulation inside qmbd both include.
 * Pure constants and pure functions, C and C++.
 *
 * Every word is 32 bits and travels through the crate API on the module's channel.
 *
 * Command words (computer -> module) and answers (module -> computer):
 *   bits 28-31 0x8 (marks a command or an answer; data words never carry it)
 *   bits 20-27 command code
 *   bits 16-19 slot number - 1
 *   bits 0-15  data
 * Each command is answered with its echo (the same word), or with one ERROR word carrying the
 * command code in data bits 8-15 and a QMB46_ERR_* reason in data bits 0-7.
 *
 * Module behaviour per command:
 *   READ_ID        answer: echo with the module-type identifier 0x2E2E as data
 *   READ_SERIAL    8 answers READ_SERIAL, each with two characters (low byte first) of the
 *                  16-character serial text as data
 *   READ_INPUTS    answer: echo with the number of inputs (32) as data
 *   SET_PRESCALER  data = ADC clock prescaler, 1-256; echo
 *   SET_DIVIDER    data = ADC clock divider, 0-255; echo
 *   SET_START_MODE data = 0 (start on START); echo, or ERROR (CONFIG) for another value
 *   SET_FORMAT     data = 2 (one 24-bit word per logical channel); echo, or ERROR (CONFIG)
 *   SET_FRAMES     data = frames to take before stopping, 0 = until STOP; echo
 *   SET_COUNT      data = logical channels, 1-32; echo, or ERROR (CONFIG)
 *   SET_CHANNEL    data = position << 8 | logical channel byte; echo, or ERROR (CONFIG)
 *   APPLY          checks the configuration: echo, or ERROR (CONFIG) when a channel byte has a
 *                  group code that does not fit the others (group 0 alone, or groups 2 and 3),
 *                  or a position below the count was never set
 *   START          echo, or ERROR (NOT_CONFIGURED); then data words, one frame of `count` words
 *                  (one per logical channel, in table order) every count / rate seconds, where
 *                  rate = qmb46_rate(prescaler, divider) words per second
 *   STOP           drops every queued data word, then echo (so the echo is the last word)
 *   any other code ERROR (UNKNOWN); a command for another slot ERROR (SLOT)
 * SET_* and APPLY while the module acquires answer ERROR (BUSY).
 *
 * Logical channel byte: bits 0-3 the input within its group of 16, bits 4-5 the group code
 * (0: inputs 1-16 in 16-input mode; 2: inputs 1-16 and 3: inputs 17-32 in 32-input mode), bits
 * 6-7 the range (0 ±10 V, 1 ±2.5 V, 2 ±0.6 V, 3 ±0.15 V).
 *
 * Data word (module -> computer): bits 24-31 tag 0xC0 | position of the logical channel in the
 * table (0-31), bits 0-23 the signed 24-bit ADC code; full scale 2^23 is the range's voltage.
 */
#ifndef QMB46_PROTOCOL_H
#define QMB46_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QMB46_MODULE_ID 0x2E2Eu
#define QMB46_INPUTS 32
#define QMB46_MAX_CHANNELS 32
#define QMB46_RANGES 4
#define QMB46_CLOCK_HZ 15000000
#define QMB46_SERIAL_LEN 16
#define QMB46_DATA_FORMAT 2 /* one word per logical channel */

/* Clock divider limits. */
#define QMB46_PRESCALER_MAX 256
#define QMB46_DIVIDER_MAX 255

/* Command word fields. */
#define QMB46_WORD_MARK 0x80000000u
#define QMB46_MARK_MASK 0xF0000000u
#define QMB46_CODE_SHIFT 20
#define QMB46_SLOT_SHIFT 16

/* Command codes. */
#define QMB46_CMD_READ_ID 0x01u
#define QMB46_CMD_READ_SERIAL 0x02u
#define QMB46_CMD_READ_INPUTS 0x03u
#define QMB46_CMD_SET_PRESCALER 0x10u
#define QMB46_CMD_SET_DIVIDER 0x11u
#define QMB46_CMD_SET_START_MODE 0x12u
#define QMB46_CMD_SET_FORMAT 0x13u
#define QMB46_CMD_SET_FRAMES 0x14u
#define QMB46_CMD_SET_COUNT 0x15u
#define QMB46_CMD_SET_CHANNEL 0x16u
#define QMB46_CMD_APPLY 0x17u
#define QMB46_CMD_START 0x20u
#define QMB46_CMD_STOP 0x21u
#define QMB46_REPLY_ERROR 0xEEu

/* Reason of an ERROR answer. */
#define QMB46_ERR_UNKNOWN 1u
#define QMB46_ERR_SLOT 2u
#define QMB46_ERR_BUSY 3u
#define QMB46_ERR_CONFIG 4u
#define QMB46_ERR_NOT_CONFIGURED 5u
#define QMB46_ERR_FAULT 6u /* the module failed the command (a test switch of the simulation) */

/* Data words. */
#define QMB46_DATA_TAG 0xC0u
#define QMB46_DATA_TAG_MASK 0xE0u
#define QMB46_CODE_FULL_SCALE 8388608 /* 2^23 */

static inline uint32_t qmb46_command(uint32_t code, int slot, uint32_t data) {
    return QMB46_WORD_MARK | ((code & 0xFFu) << QMB46_CODE_SHIFT) |
           ((uint32_t)((slot - 1) & 0xF) << QMB46_SLOT_SHIFT) | (data & 0xFFFFu);
}
static inline int qmb46_is_answer(uint32_t word) {
    return (word & QMB46_MARK_MASK) == QMB46_WORD_MARK;
}
static inline uint32_t qmb46_word_code(uint32_t word) { return (word >> QMB46_CODE_SHIFT) & 0xFFu; }
static inline int qmb46_word_slot(uint32_t word) {
    return (int)((word >> QMB46_SLOT_SHIFT) & 0xFu) + 1;
}
static inline uint32_t qmb46_word_data(uint32_t word) { return word & 0xFFFFu; }
static inline uint32_t qmb46_error_answer(uint32_t code, int slot, uint32_t reason) {
    return qmb46_command(QMB46_REPLY_ERROR, slot, ((code & 0xFFu) << 8) | (reason & 0xFFu));
}

/* Logical channel byte of input `input` (0-15 within its group), group code and range. */
static inline uint8_t qmb46_channel_byte(int input, int group, int range) {
    return (uint8_t)((input & 0xF) | ((group & 0x3) << 4) | ((range & 0x3) << 6));
}
static inline int qmb46_channel_group(uint8_t lchan) { return (lchan >> 4) & 0x3; }
static inline int qmb46_channel_range(uint8_t lchan) { return (lchan >> 6) & 0x3; }
/* Input 1-32 a channel byte addresses; 0 for group code 1, which addresses none. */
static inline int qmb46_channel_input(uint8_t lchan) {
    int group = qmb46_channel_group(lchan), input = lchan & 0xF;
    if (group == 1) return 0;
    return (group == 3 ? 17 : 1) + input;
}

/* Full-scale voltage of a range. */
static inline double qmb46_range_volts(int range) {
    static const double volts[QMB46_RANGES] = {10.0, 2.5, 0.6, 0.15};
    return range >= 0 && range < QMB46_RANGES ? volts[range] : 0.0;
}

/* Data word of a signed 24-bit code at table position `position`. */
static inline uint32_t qmb46_data_word(int position, int32_t code) {
    return ((QMB46_DATA_TAG | ((uint32_t)position & 0x1Fu)) << 24) | ((uint32_t)code & 0xFFFFFFu);
}
static inline int qmb46_is_data(uint32_t word) {
    return ((word >> 24) & QMB46_DATA_TAG_MASK) == QMB46_DATA_TAG;
}
static inline int qmb46_data_position(uint32_t word) { return (int)((word >> 24) & 0x1Fu); }
static inline int32_t qmb46_data_code(uint32_t word) {
    uint32_t c = word & 0xFFFFFFu;
    return (int32_t)(c ^ 0x800000u) - 0x800000; /* sign-extend 24 bits */
}

/* Words per second of a prescaler and divider: QMB46_CLOCK_HZ / (prescaler * (divider + 1)),
 * except that prescaler 1 with divider 36 selects the converter's trimmed 400 kHz clock. */
#define QMB46_TRIMMED_RATE 400000
static inline int qmb46_rate(int prescaler, int divider) {
    if (prescaler < 1 || divider < 0) return 0;
    if (prescaler == 1 && divider == 36) return QMB46_TRIMMED_RATE;
    return QMB46_CLOCK_HZ / (prescaler * (divider + 1));
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QMB46_PROTOCOL_H */
