/*
 * Word protocol of the QMB63 carrier (up to eight mezzanine boards of two channels each): the one
 * definition that the module API (QMB63API) and the module simulation inside qmbd both include.
 * Pure constants and pure functions, C and C++.
 *
 * Command words (computer -> module) and answers (module -> computer), 32 bits:
 *   bits 0-7 command code, bits 8-11 slot number - 1, bits 12-15 0x8, bits 16-31 data.
 * Data words carry no mark (two 16-bit samples fill them), so commands are exchanged only while
 * the carrier does not stream, and the end of a stream is found by the STOP echo's magic data.
 *
 * Module behaviour per command:
 *   READ_CONFIG  two answers READ_CONFIG: the mask of mounted positions (bit p-1 for position p),
 *                then the firmware version (major << 8 | minor)
 *   READ_DESCR   data 0: 8 answers READ_DESCR carrying the 16-character carrier serial;
 *                data 1-8: QMB63_DESCR_ANSWERS answers carrying the position's 324-byte board
 *                description (all zero for an empty position); two bytes per answer, low first
 *   SET_RATE     data = frame divider 0-255 (1000 / (divider + 1) frames per second); echo, or
 *                ERROR (RATE) for a larger one
 *   START        echo, then frames until STOP
 *   STOP         drops the queued data, then echo with data QMB63_STOP_MAGIC (the last word)
 *   other codes  ERROR (UNKNOWN); while streaming only STOP is taken, the others are ignored
 *
 * Frame: QMB63_FRAME_WORDS words, word m for position m + 1: bits 0-15 channel 1, bits 16-31
 * channel 2, each a signed 16-bit code of the board's full scale (code 32767 = full scale).
 *
 * Board description image (324 bytes, the layout the module API copies into its record):
 *   0 active flag (0 = no board), 1 name (16 bytes), 17 serial (19 bytes), 36 four doubles:
 *   gain and offset of channel 1, gain and offset of channel 2 (value = gain * code value +
 *   offset), 68 kind (int32, QMB63_KIND_*), 72 full scale (double, in the unit of the kind),
 *   80 unit text (8 bytes), the rest zero.
 */
#ifndef QMB63_PROTOCOL_H
#define QMB63_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QMB63_MODULE_ID 0x3F3Fu
#define QMB63_POSITIONS 8
#define QMB63_CHANNELS 16
#define QMB63_FRAME_WORDS 8
#define QMB63_DESCR_SIZE 324
#define QMB63_DESCR_ANSWERS (QMB63_DESCR_SIZE / 2)
#define QMB63_SERIAL_LEN 16
#define QMB63_CODE_FULL 32767

#define QMB63_WORD_MARK 0x8000u
#define QMB63_TAG_MASK 0xF000u

#define QMB63_CMD_READ_CONFIG 0x60u
#define QMB63_CMD_READ_DESCR 0x61u
#define QMB63_CMD_SET_RATE 0x62u
#define QMB63_CMD_START 0x63u
#define QMB63_CMD_STOP 0x64u
#define QMB63_REPLY_ERROR 0x6Fu
#define QMB63_ERR_UNKNOWN 1u
#define QMB63_ERR_RATE 2u
#define QMB63_STOP_MAGIC 0xA563u
#define QMB63_RATE_DIVIDER_MAX 255u

/* Board kinds: what a board measures and in which unit. */
#define QMB63_KIND_NONE 0
#define QMB63_KIND_VOLT 1
#define QMB63_KIND_MILLIVOLT 2
#define QMB63_KIND_AMPERE 3
#define QMB63_KIND_MILLIAMPERE 4
#define QMB63_KIND_OHM 5
#define QMB63_KIND_KILOOHM 6

/* Offsets inside a board description image. */
#define QMB63_DESCR_ACTIVE 0
#define QMB63_DESCR_NAME 1
#define QMB63_DESCR_SERIAL 17
#define QMB63_DESCR_CALIB 36
#define QMB63_DESCR_KIND 68
#define QMB63_DESCR_FULL_SCALE 72
#define QMB63_DESCR_UNIT 80

static inline uint32_t qmb63_command(uint32_t code, int slot, uint32_t data) {
    return (code & 0xFFu) | ((uint32_t)((slot - 1) & 0xF) << 8) | QMB63_WORD_MARK |
           ((data & 0xFFFFu) << 16);
}
static inline uint32_t qmb63_word_code(uint32_t word) { return word & 0xFFu; }
static inline uint32_t qmb63_word_data(uint32_t word) { return word >> 16; }

/* Frames per second at a divider (0-255). */
static inline double qmb63_frame_rate(int divider) { return 1000.0 / (double)(divider + 1); }

static inline uint32_t qmb63_pack_samples(int16_t channel1, int16_t channel2) {
    return (uint32_t)(uint16_t)channel1 | ((uint32_t)(uint16_t)channel2 << 16);
}
static inline int16_t qmb63_sample(uint32_t word, int channel) {
    return (int16_t)(uint16_t)(channel == 0 ? word & 0xFFFFu : word >> 16);
}

/* Code of a value read with `gain`/`offset` errors on a board of `fullScale`, clipped. */
static inline int16_t qmb63_value_to_code(double value, double gain, double offset,
                                          double fullScale) {
    if (fullScale <= 0.0 || gain == 0.0) return 0;
    double c = (value - offset) / gain / fullScale * QMB63_CODE_FULL;
    if (c > QMB63_CODE_FULL) return QMB63_CODE_FULL;
    if (c < -QMB63_CODE_FULL) return -QMB63_CODE_FULL;
    return (int16_t)(c < 0 ? c - 0.5 : c + 0.5);
}
static inline double qmb63_code_value(int16_t code, double fullScale) {
    return (double)code * fullScale / QMB63_CODE_FULL;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QMB63_PROTOCOL_H */
