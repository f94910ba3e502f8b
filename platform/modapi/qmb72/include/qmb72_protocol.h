/*
 * Word protocol of the QMB72 module (sixteen reciprocal counting channels on up to eight
 * mezzanine boards of two channels each): the one definition that the module API (QMB72API) and
 * the module simulation inside qmbd both include. Pure constants and pure functions, C and C++.
 *
 * Every word is 32 bits and travels through the crate API on the module's channel. The top four
 * bits tell the kind of a word, so answers are told from acquisition data at any time:
 *
 *   command / answer  0x8: bits 24-27 slot - 1, bits 16-23 command code, bits 0-15 data
 *   frame header      0xC: bits 12-27 frame counter (mod 65536), bits 8-11 frame factor,
 *                          bits 0-4 number of logical channels in the frame
 *   channel tag       0x9: bits 0-3 physical channel - 1
 *   count             0xA: bits 24-27 field (QMB72_FIELD_*), bits 0-23 24 bits of a count
 *   fill              0xF: the rest of a frame, payload 0
 *
 * Module behaviour per command (an answer is the command word itself, its data replaced where
 * said; ERROR answers carry a QMB72_ERR_* code as data):
 *   IDENTIFY      answer data: firmware version (bits 0-7), bit 8 set on the "М" modification;
 *                 ERROR HARDWARE when the module's self-test failed
 *   READ_SERIAL   8 answers READ_SERIAL, two characters each (low byte first) of the 16-character
 *                 module serial, NUL-padded
 *   READ_MEZZ     data = position 0..7: 17 answers READ_MEZZ: the first has data 1 when a board
 *                 is fitted (0 otherwise), then 8 carrying the board's name and 8 its serial (16
 *                 characters each, NUL-padded; the serial is empty on the plain modification);
 *                 ERROR POSITION for a position beyond 7
 *   CFG_BEGIN     forgets the logical channels sent since the last APPLY; no answer
 *   CFG_CHAN_LO   data = bits 0-15 of a logical channel word; no answer
 *   CFG_CHAN_HI   data = bits 16-31 of the same word, which is appended; no answer
 *   CFG_TIME      data = gate time in units of QMB72_GATE_UNIT_MS; no answer
 *   CFG_APPLY     checks what came since CFG_BEGIN (qmb72_config_check) and takes it: echo with
 *                 the frame factor as data, or ERROR CONFIG (the previous configuration stays);
 *                 ERROR BUSY while acquisition runs
 *   START         echo, then one frame per gate time until STOP; ERROR NOT_CONFIGURED before an
 *                 accepted configuration
 *   STOP          drops every queued data word, then echo (so the echo is the last word)
 *   any other     ERROR UNKNOWN; a command whose slot field is not the module's: ERROR SLOT
 *
 * Frame: 32 x frame factor words. The header, then per logical channel in the configured order
 * its tag and four counts (periods high, periods low, ticks high, ticks low: two 48-bit counts),
 * then fill words. "periods" is the number of whole input periods between the first and the last
 * edge seen during the gate, "ticks" the number of QMB72_REFERENCE_HZ clock ticks between those
 * two edges: frequency = periods * QMB72_REFERENCE_HZ / ticks (0 Hz when no whole period fell
 * into the gate).
 *
 * Logical channel word (qmb72_lchannel): bits 0-3 physical channel - 1, bit 4 threshold range
 * (0 ±10 V, 1 ±1 V), bit 5 band (0 low, 1 high), bits 6-7 mode (1 frequency; 0 never valid),
 * bits 8-19 upper threshold, bits 20-31 lower threshold, both signed 12-bit codes of the range's
 * full scale (2047 = full scale).
 */
#ifndef QMB72_PROTOCOL_H
#define QMB72_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QMB72_MODULE_ID 0x4848u
#define QMB72_POSITIONS 8
#define QMB72_CHANNELS 16
#define QMB72_NAME_CHARS 16 /* name and serial texts on the wire */
#define QMB72_TEXT_MAX 15   /* characters of a board name or serial that count */

/* Word kinds (bits 28-31). */
#define QMB72_KIND_MASK 0xF0000000u
#define QMB72_KIND_COMMAND 0x80000000u
#define QMB72_KIND_TAG 0x90000000u
#define QMB72_KIND_COUNT 0xA0000000u
#define QMB72_KIND_HEADER 0xC0000000u
#define QMB72_KIND_FILL 0xF0000000u

/* Command codes. */
#define QMB72_CMD_IDENTIFY 0x01u
#define QMB72_CMD_READ_SERIAL 0x02u
#define QMB72_CMD_READ_MEZZ 0x03u
#define QMB72_CMD_CFG_BEGIN 0x20u
#define QMB72_CMD_CFG_CHAN_LO 0x21u
#define QMB72_CMD_CFG_CHAN_HI 0x22u
#define QMB72_CMD_CFG_TIME 0x23u
#define QMB72_CMD_CFG_APPLY 0x24u
#define QMB72_CMD_START 0x30u
#define QMB72_CMD_STOP 0x31u
#define QMB72_REPLY_ERROR 0x7Fu

/* Data of an ERROR answer. */
#define QMB72_ERR_UNKNOWN 1u
#define QMB72_ERR_SLOT 2u
#define QMB72_ERR_BUSY 3u
#define QMB72_ERR_CONFIG 4u
#define QMB72_ERR_NOT_CONFIGURED 5u
#define QMB72_ERR_POSITION 6u
#define QMB72_ERR_HARDWARE 7u /* the module's self-test failed */

#define QMB72_IDENT_MODIFICATION 0x100u
#define QMB72_SERIAL_ANSWERS (QMB72_NAME_CHARS / 2)
#define QMB72_MEZZ_ANSWERS (1 + 2 * (QMB72_NAME_CHARS / 2))

/* Counts of one channel in a frame. */
#define QMB72_FIELD_PERIODS_HI 0u
#define QMB72_FIELD_PERIODS_LO 1u
#define QMB72_FIELD_TICKS_HI 2u
#define QMB72_FIELD_TICKS_LO 3u
#define QMB72_WORDS_PER_CHANNEL 5         /* tag and four counts */
#define QMB72_FRAME_UNIT_WORDS 32         /* a frame is this many words times the frame factor */
#define QMB72_COUNT_MAX 0xFFFFFFFFFFFFull /* 48 bits */

#define QMB72_REFERENCE_HZ 100000000.0 /* the counters' time base */
#define QMB72_GATE_UNIT_MS 10          /* gate time granularity */
#define QMB72_GATE_UNITS_MAX 20000     /* 200 s */

/* Threshold ranges, bands, modes. */
#define QMB72_RANGE_10V 0
#define QMB72_RANGE_1V 1
#define QMB72_BAND_LOW 0
#define QMB72_BAND_HIGH 1
#define QMB72_MODE_FREQUENCY 1
#define QMB72_THRESHOLD_CODE_MAX 2047

/* Full scale in volts of a threshold range; 0 for an index outside. */
static inline double qmb72_range_volts(int range) {
    return range == QMB72_RANGE_10V ? 10.0 : range == QMB72_RANGE_1V ? 1.0 : 0.0;
}

/* Gate time units for a requested time in ms: the nearest whole unit, at least one, at most
 * QMB72_GATE_UNITS_MAX; 0 for a time of 0 or less. */
static inline uint32_t qmb72_gate_units(int32_t timeMs) {
    if (timeMs <= 0) return 0;
    uint32_t units = ((uint32_t)timeMs + QMB72_GATE_UNIT_MS / 2) / QMB72_GATE_UNIT_MS;
    if (units < 1) units = 1;
    return units > QMB72_GATE_UNITS_MAX ? QMB72_GATE_UNITS_MAX : units;
}

/* Frame factor of a frame with `channels` logical channels: header and channel words fill
 * whole units of 32 words. */
static inline uint32_t qmb72_frame_factor(int channels) {
    uint32_t words = 1u + (uint32_t)(channels < 0 ? 0 : channels) * QMB72_WORDS_PER_CHANNEL;
    return (words + QMB72_FRAME_UNIT_WORDS - 1) / QMB72_FRAME_UNIT_WORDS;
}

/* ---- command words ---- */

static inline uint32_t qmb72_command(uint32_t code, int slot, uint32_t data) {
    return QMB72_KIND_COMMAND | ((uint32_t)((slot - 1) & 0xF) << 24) | ((code & 0xFFu) << 16) |
           (data & 0xFFFFu);
}
static inline int qmb72_is_answer(uint32_t word) {
    return (word & QMB72_KIND_MASK) == QMB72_KIND_COMMAND;
}
static inline uint32_t qmb72_word_code(uint32_t word) { return (word >> 16) & 0xFFu; }
static inline int qmb72_word_slot(uint32_t word) { return (int)((word >> 24) & 0xFu) + 1; }
static inline uint32_t qmb72_word_data(uint32_t word) { return word & 0xFFFFu; }

/* ---- logical channel words ---- */

/* Threshold code of `volts` on a range of `fullScale` volts, rounded and clipped. */
static inline int32_t qmb72_threshold_code(double volts, double fullScale) {
    if (!(fullScale > 0.0) || volts != volts) return 0;
    double c = volts / fullScale * QMB72_THRESHOLD_CODE_MAX;
    if (c > QMB72_THRESHOLD_CODE_MAX) return QMB72_THRESHOLD_CODE_MAX;
    if (c < -QMB72_THRESHOLD_CODE_MAX) return -QMB72_THRESHOLD_CODE_MAX;
    return (int32_t)(c < 0 ? c - 0.5 : c + 0.5);
}

/* The word of a logical channel, or 0 (never a valid word) for arguments outside their ranges:
 * channel 1..16, range and band 0..1, mode 1. */
static inline uint32_t qmb72_lchannel(int channel, double upper, double lower, int range, int mode,
                                      int band) {
    if (channel < 1 || channel > QMB72_CHANNELS || (range != 0 && range != 1) ||
        (band != 0 && band != 1) || mode != QMB72_MODE_FREQUENCY)
        return 0;
    const double fs = qmb72_range_volts(range);
    const uint32_t up = (uint32_t)qmb72_threshold_code(upper, fs) & 0xFFFu;
    const uint32_t low = (uint32_t)qmb72_threshold_code(lower, fs) & 0xFFFu;
    return (uint32_t)(channel - 1) | ((uint32_t)range << 4) | ((uint32_t)band << 5) |
           ((uint32_t)mode << 6) | (up << 8) | (low << 20);
}
static inline int qmb72_lchannel_channel(uint32_t w) { return (int)(w & 0xFu) + 1; }
static inline int qmb72_lchannel_range(uint32_t w) { return (int)((w >> 4) & 1u); }
static inline int qmb72_lchannel_band(uint32_t w) { return (int)((w >> 5) & 1u); }
static inline int qmb72_lchannel_mode(uint32_t w) { return (int)((w >> 6) & 3u); }
static inline int32_t qmb72_code12(uint32_t bits) {
    return (bits & 0x800u) ? (int32_t)(bits | 0xFFFFF000u) : (int32_t)bits;
}
/* Thresholds of a logical channel in volts. */
static inline double qmb72_lchannel_upper(uint32_t w) {
    return qmb72_code12((w >> 8) & 0xFFFu) * qmb72_range_volts(qmb72_lchannel_range(w)) /
           QMB72_THRESHOLD_CODE_MAX;
}
static inline double qmb72_lchannel_lower(uint32_t w) {
    return qmb72_code12((w >> 20) & 0xFFFu) * qmb72_range_volts(qmb72_lchannel_range(w)) /
           QMB72_THRESHOLD_CODE_MAX;
}

/* 0 when the module takes `count` logical channels and the gate time, else QMB72_ERR_CONFIG:
 * 0..16 channels, each a valid word (mode 1) with its lower threshold below its upper one, no
 * physical channel twice; a gate of 1..QMB72_GATE_UNITS_MAX units. */
static inline uint32_t qmb72_config_check(const uint32_t *words, int count, uint32_t gateUnits) {
    if (count < 0 || count > QMB72_CHANNELS) return QMB72_ERR_CONFIG;
    if (gateUnits < 1 || gateUnits > QMB72_GATE_UNITS_MAX) return QMB72_ERR_CONFIG;
    uint32_t seen = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t w = words[i];
        if (qmb72_lchannel_mode(w) != QMB72_MODE_FREQUENCY) return QMB72_ERR_CONFIG;
        if (qmb72_code12((w >> 20) & 0xFFFu) >= qmb72_code12((w >> 8) & 0xFFFu))
            return QMB72_ERR_CONFIG;
        const uint32_t bit = 1u << (qmb72_lchannel_channel(w) - 1);
        if (seen & bit) return QMB72_ERR_CONFIG;
        seen |= bit;
    }
    return 0;
}

/* ---- frame words ---- */

static inline uint32_t qmb72_header(uint32_t counter, uint32_t factor, int channels) {
    return QMB72_KIND_HEADER | ((counter & 0xFFFFu) << 12) | ((factor & 0xFu) << 8) |
           ((uint32_t)channels & 0x1Fu);
}
static inline int qmb72_header_channels(uint32_t w) { return (int)(w & 0x1Fu); }
static inline uint32_t qmb72_header_factor(uint32_t w) { return (w >> 8) & 0xFu; }
static inline uint32_t qmb72_header_counter(uint32_t w) { return (w >> 12) & 0xFFFFu; }
static inline uint32_t qmb72_tag(int channel) {
    return QMB72_KIND_TAG | ((uint32_t)(channel - 1) & 0xFu);
}
static inline uint32_t qmb72_count_word(uint32_t field, uint32_t bits24) {
    return QMB72_KIND_COUNT | ((field & 0xFu) << 24) | (bits24 & 0xFFFFFFu);
}

/* The counts of one channel: whole periods and reference ticks between the first and the last
 * edge of the gate. */
typedef struct qmb72_counts {
    uint64_t periods;
    uint64_t ticks;
} qmb72_counts;

/* Frequency in Hz of one channel's counts; 0 when no whole period was counted. */
static inline double qmb72_frequency(qmb72_counts c) {
    if (c.periods == 0 || c.ticks == 0) return 0.0;
    return (double)c.periods * QMB72_REFERENCE_HZ / (double)c.ticks;
}

/* Builds one frame into `out` (room for 32 x qmb72_frame_factor(count) words): header, per
 * logical channel word its tag and counts (clipped to 48 bits), fill. Returns the word count. */
static inline int qmb72_build_frame(uint32_t counter, const uint32_t *lchannels,
                                    const qmb72_counts *counts, int count, uint32_t *out) {
    const uint32_t factor = qmb72_frame_factor(count);
    const int total = (int)(factor * QMB72_FRAME_UNIT_WORDS);
    int k = 0;
    out[k++] = qmb72_header(counter, factor, count);
    for (int i = 0; i < count; ++i) {
        uint64_t p = counts[i].periods > QMB72_COUNT_MAX ? QMB72_COUNT_MAX : counts[i].periods;
        uint64_t t = counts[i].ticks > QMB72_COUNT_MAX ? QMB72_COUNT_MAX : counts[i].ticks;
        out[k++] = qmb72_tag(qmb72_lchannel_channel(lchannels[i]));
        out[k++] = qmb72_count_word(QMB72_FIELD_PERIODS_HI, (uint32_t)(p >> 24));
        out[k++] = qmb72_count_word(QMB72_FIELD_PERIODS_LO, (uint32_t)p);
        out[k++] = qmb72_count_word(QMB72_FIELD_TICKS_HI, (uint32_t)(t >> 24));
        out[k++] = qmb72_count_word(QMB72_FIELD_TICKS_LO, (uint32_t)t);
    }
    while (k < total) out[k++] = QMB72_KIND_FILL;
    return total;
}

/* Checks one frame of `size` words against the `count` logical channels it must carry and takes
 * their counts into `counts`. 0, or the index + 1 of the first word that is not what the frame
 * must hold there (a size other than 32 x the frame factor gives size + 1). */
static inline int qmb72_check_frame(const uint32_t *words, int size, const uint32_t *lchannels,
                                    int count, qmb72_counts *counts) {
    const uint32_t factor = qmb72_frame_factor(count);
    if (size != (int)(factor * QMB72_FRAME_UNIT_WORDS)) return size + 1;
    if (words[0] != qmb72_header(qmb72_header_counter(words[0]), factor, count)) return 1;
    int k = 1;
    for (int i = 0; i < count; ++i) {
        if (words[k] != qmb72_tag(qmb72_lchannel_channel(lchannels[i]))) return k + 1;
        ++k;
        uint32_t parts[4];
        for (uint32_t f = 0; f < 4; ++f, ++k) {
            if ((words[k] & 0xFF000000u) != (QMB72_KIND_COUNT | f << 24)) return k + 1;
            parts[f] = words[k] & 0xFFFFFFu;
        }
        counts[i].periods = (uint64_t)parts[0] << 24 | parts[1];
        counts[i].ticks = (uint64_t)parts[2] << 24 | parts[3];
        if (counts[i].periods != 0 && counts[i].ticks == 0) return k; /* periods need a time */
    }
    for (; k < size; ++k)
        if (words[k] != QMB72_KIND_FILL) return k + 1;
    return 0;
}

#ifdef __cplusplus
}
#endif

#endif /* QMB72_PROTOCOL_H */
