/*
 * Word protocol of the QMB136 module (16 DC inputs, resistance measurement on inputs 1-8): the one
 * definition that the module API (QMB136API) and the module simulation inside qmbd both include.
 * Pure constants and pure functions, C and C++.
 *
 * Command words (computer -> module) and answers (module -> computer), 32 bits:
 *   bits 0-7   command code
 *   bits 8-11  slot number - 1
 *   bits 12-15 0x8 (marks a command or an answer; data words never carry it)
 *   bits 16-31 data
 *
 * Module behaviour per command:
 *   READ_SERIAL     8 answers READ_SERIAL, two characters each (low byte first) of the serial text
 *   READ_COEFF      data = set << 8 | index (set QMB136_SET_*, index 0-5); two answers READ_COEFF
 *                   with the high and the low half of the signed 32-bit code (see the sets below)
 *   CONFIG          data = QMB136_CFG_* flags; echo
 *   CONFIG_DIVIDER  data = frame divider 1-65535; echo
 *   CONFIG_INTERVAL data = frames between zero checks in automatic correction; echo
 *   CONFIG_CHANNEL  data = logical channel (qmb136_config_channel); echo, ERROR (CONFIG) on a bad
 * one CONFIG_APPLY    echo with the frame length in words (entries + 1), or ERROR (CONFIG) when no
 *                   channel or more than QMB136_MAX_ENTRIES were sent since CONFIG
 *   CALIBRATE       runs the self-calibration at the configured divider (zero and reference of the
 *                   three ranges); echo with the number of self-calibrations since power-up
 *                   (mod 65536). The results are read with READ_COEFF set QMB136_SET_SELF.
 *   START           echo, then frames at the conversion rate until STOP
 *   STOP            drops the queued data, then echo (the echo is the last word)
 *   any other code  ERROR (UNKNOWN); while streaming everything but STOP answers ERROR (BUSY)
 *
 * Stream: the module converts at qmb136_conversion_rate(divider) words per second. A frame is a
 * frame mark followed by one data word per logical channel, in table order:
 *   frame mark: bits 16-31 frame counter (mod 65536), bits 8-15 0xFF, bits 0-7 entry count
 *   data word:  bits 16-31 code bits 23-8, bits 12-15 0xA, bits 8-11 entry index mod 16,
 *               bits 0-7 code bits 7-0; the code is a signed 24-bit ADC code,
 *               volts = code * full scale / 2^23.
 *
 * Measurement modes of a logical channel: DC (0) reads input `channel` + 1; RES_FORWARD (32) and
 * RES_REVERSE (40) drive the resistor between inputs `channel` + 1 and `channel` + 9 with the
 * current source forward and reversed and read the voltage across it on the second input. The
 * two readings of one resistor are merged into one resistance, which cancels the thermal EMF:
 * R = (U_forward - U_reverse) / (I_forward + I_reverse).
 *
 * Coefficient sets (READ_COEFF): index 2g is a gain, 2g + 1 an offset for ADC range g (factory and
 * self-calibration: the module's own gain and offset error, reading = gain * volts + offset), or
 * the forward and reverse current of resistance range g (current set).
 */
#ifndef QMB136_PROTOCOL_H
#define QMB136_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QMB136_MODULE_ID 0x8888u
#define QMB136_INPUTS 16
#define QMB136_RES_INPUTS 8 /* inputs 1-8 measure resistance, with inputs 9-16 as sense */
#define QMB136_RANGES 3
#define QMB136_MAX_ENTRIES 128
#define QMB136_SERIAL_LEN 16

#define QMB136_WORD_MARK 0x8000u
#define QMB136_TAG_MASK 0xF000u
#define QMB136_TAG_DATA 0xA000u
#define QMB136_TAG_FRAME 0xF000u

/* Command codes. */
#define QMB136_CMD_READ_SERIAL 0x40u
#define QMB136_CMD_READ_COEFF 0x41u
#define QMB136_CMD_CONFIG 0x42u
#define QMB136_CMD_CONFIG_DIVIDER 0x43u
#define QMB136_CMD_CONFIG_INTERVAL 0x44u
#define QMB136_CMD_CONFIG_CHANNEL 0x45u
#define QMB136_CMD_CONFIG_APPLY 0x46u
#define QMB136_CMD_CALIBRATE 0x47u
#define QMB136_CMD_START 0x48u
#define QMB136_CMD_STOP 0x49u
#define QMB136_REPLY_ERROR 0x4Fu

/* Data of an ERROR answer. */
#define QMB136_ERR_UNKNOWN 1u
#define QMB136_ERR_CONFIG 2u
#define QMB136_ERR_BUSY 3u
#define QMB136_ERR_NOT_CONFIGURED 4u

/* CONFIG flags: the record bytes 730 to 732 as the program fills them. */
#define QMB136_CFG_FACTORY 0x1u /* bit 0 of byte 730: factory correction (clear: automatic) */
#define QMB136_CFG_SHIFT_731 8  /* byte 731, low nibble */
#define QMB136_CFG_SHIFT_732 12 /* byte 732, low nibble */

/* Measurement modes of QMB136_CreateLChannel. */
#define QMB136_MODE_DC 0
#define QMB136_MODE_RES_FORWARD 32
#define QMB136_MODE_RES_REVERSE 40

/* Coefficient sets of READ_COEFF. */
#define QMB136_SET_FACTORY 0
#define QMB136_SET_SELF 1
#define QMB136_SET_CURRENT 2
#define QMB136_COEFFS_PER_SET 6

/* Conversion clock: rate = CLOCK / (PRESCALE * divider) words per second. */
#define QMB136_CLOCK_HZ 15000000
#define QMB136_PRESCALE 1875

/* Coefficient code units. */
#define QMB136_GAIN_CODE_UNIT 1073741824.0 /* gain = 1 + code / 2^30 */
#define QMB136_OFFSET_CODE_UNIT 1e9        /* offset volts = code / 1e9 */
#define QMB136_CURRENT_CODE_UNIT 1e12      /* current amperes = code / 1e12 */

#define QMB136_CODE_FULL 8388608 /* 2^23: code of the full scale */

static inline uint32_t qmb136_command(uint32_t code, int slot, uint32_t data) {
    return (code & 0xFFu) | ((uint32_t)((slot - 1) & 0xF) << 8) | QMB136_WORD_MARK |
           ((data & 0xFFFFu) << 16);
}
static inline int qmb136_is_answer(uint32_t word) {
    return (word & QMB136_TAG_MASK) == QMB136_WORD_MARK;
}
static inline uint32_t qmb136_word_code(uint32_t word) { return word & 0xFFu; }
static inline int qmb136_word_slot(uint32_t word) { return (int)((word >> 8) & 0xFu) + 1; }
static inline uint32_t qmb136_word_data(uint32_t word) { return word >> 16; }

/* Measurement code on the wire: 0 DC, 1 resistance forward, 2 resistance reverse, -1 none. */
static inline int qmb136_measure_code(int mode) {
    return mode == QMB136_MODE_DC            ? 0
           : mode == QMB136_MODE_RES_FORWARD ? 1
           : mode == QMB136_MODE_RES_REVERSE ? 2
                                             : -1;
}
static inline int qmb136_measure_mode(int code) {
    return code == 0   ? QMB136_MODE_DC
           : code == 1 ? QMB136_MODE_RES_FORWARD
                       : QMB136_MODE_RES_REVERSE;
}

/* CONFIG_CHANNEL data: bits 0-3 channel, bits 4-5 measure code, bits 8-9 range. */
static inline uint32_t qmb136_config_channel(int channel, int measureCode, int range) {
    return (uint32_t)(channel & 0xF) | ((uint32_t)(measureCode & 0x3) << 4) |
           ((uint32_t)(range & 0x3) << 8);
}
/* 0 with the fields set, -1 when the data is no valid logical channel. */
static inline int qmb136_parse_channel(uint32_t data, int *channel, int *measureCode, int *range) {
    int ch = (int)(data & 0xF), m = (int)((data >> 4) & 0x3), r = (int)((data >> 8) & 0x3);
    if ((data & ~0x33Fu) != 0 || m == 3 || r >= QMB136_RANGES) return -1;
    if (m != 0 && ch >= QMB136_RES_INPUTS) return -1;
    *channel = ch;
    *measureCode = m;
    *range = r;
    return 0;
}

/* Full scale in volts of ADC range 0-2 ("10B", "2 B", "0,4B"). */
static inline double qmb136_full_scale(int range) {
    return range == 0 ? 10.0 : range == 1 ? 2.0 : 0.4;
}
/* ADC range that a resistance range 0-2 ("400 Om", "1200 Om", "4000 Om") reads its voltage in. */
static inline int qmb136_res_adc_range(int resRange) {
    return resRange == 0 ? 2 : resRange == 1 ? 1 : 0;
}
/* Nominal current of the current source, amperes. */
#define QMB136_NOMINAL_CURRENT 0.001

/* Conversions per second at a divider; 0 for a divider of 0. */
static inline double qmb136_conversion_rate(uint32_t divider) {
    return divider == 0 ? 0.0 : (double)QMB136_CLOCK_HZ / ((double)QMB136_PRESCALE * divider);
}

static inline uint32_t qmb136_frame_mark(uint32_t counter, int entries) {
    return ((counter & 0xFFFFu) << 16) | QMB136_TAG_FRAME | 0x0F00u | ((uint32_t)entries & 0xFFu);
}
static inline int qmb136_is_frame_mark(uint32_t word) {
    return (word & 0xFF00u) == (QMB136_TAG_FRAME | 0x0F00u);
}
static inline uint32_t qmb136_data_word(int32_t code, int entry) {
    uint32_t c = (uint32_t)code & 0xFFFFFFu;
    return ((c >> 8) << 16) | QMB136_TAG_DATA | ((uint32_t)(entry & 0xF) << 8) | (c & 0xFFu);
}
/* 0 with *code set when `word` is the data word of `entry`, -1 otherwise. */
static inline int qmb136_decode_data(uint32_t word, int entry, int32_t *code) {
    if ((word & QMB136_TAG_MASK) != QMB136_TAG_DATA) return -1;
    if (((word >> 8) & 0xFu) != ((uint32_t)entry & 0xFu)) return -1;
    uint32_t c = ((word >> 16) << 8) | (word & 0xFFu);
    *code = (int32_t)(c ^ 0x800000u) - 0x800000; /* sign-extend 24 bits */
    return 0;
}
/* ADC code of `volts` in `range`, clipped to the 24-bit scale. */
static inline int32_t qmb136_volts_to_code(double volts, int range) {
    double c = volts / qmb136_full_scale(range) * QMB136_CODE_FULL;
    if (c > QMB136_CODE_FULL - 1) return QMB136_CODE_FULL - 1;
    if (c < -QMB136_CODE_FULL) return -QMB136_CODE_FULL;
    return (int32_t)(c < 0 ? c - 0.5 : c + 0.5);
}
static inline double qmb136_code_to_volts(int32_t code, int range) {
    return (double)code * qmb136_full_scale(range) / QMB136_CODE_FULL;
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QMB136_PROTOCOL_H */
