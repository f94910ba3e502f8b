/*
 * Word protocol of the QMB58 module (four channels, differential and ICP-sensor inputs): the one
 * definition that the module API (qmb58api) and the module simulation inside qmbd both include.
 * Pure constants and pure functions, C and C++.
 *
 * Every word is 32 bits and travels through the crate API on the module's channel.
 *
 * Command words (computer -> module) and answers (module -> computer):
 *   bits 0-7   command code (0xC0-0xDF)
 *   bits 8-11  slot number - 1
 *   bits 12-15 0x8
 *   bits 16-31 data
 * Data words never carry 0xC0 in bits 6-7 nor 0x8 in bits 12-15 together with a command code, so
 * qmb58_is_answer tells them apart.
 *
 * Module behaviour per command:
 *   GET_INFO     answers INFO (data: firmware version in bits 16-23, modification flag in bits
 *                24-31: 0 first modification, 1 second), then 8 answers SERIAL, each with two
 *                characters (low byte first) of the 16-character serial text
 *   CONFIG       data = qmb58_config_common(...); echo
 *   CONFIG_CH    data = qmb58_config_channel(...); echo
 *   APPLY        echo, or ERROR (QMB58_ERR_*) when the configuration sent since the last APPLY is
 *                not one the module can run (channel limit of the 24-bit format, ICP input on a
 *                first-modification module, no channel enabled)
 *   START        echo, then sample sets (below) at the rate of the frequency code
 *   STOP         drops every queued data word, then echo (so the echo is the last word)
 *   any other    ERROR (QMB58_ERR_UNKNOWN); a command while acquisition runs (but STOP) answers
 *                ERROR (QMB58_ERR_BUSY); a wrong slot field ERROR (QMB58_ERR_SLOT)
 *
 * Sample set: one sample per enabled channel, channels in ascending order.
 *   20-bit format: one word per sample
 *     bits 12-31 signed 20-bit code, bits 8-11 0, bits 6-7 01, bit 3 0, bit 2 overload,
 *     bits 0-1 channel
 *   24-bit format: two words per sample
 *     word A: bits 8-31 signed 24-bit code, bits 6-7 01, bit 3 0, bit 2 overload, bits 0-1 channel
 *     word B: bits 16-31 check (qmb58_sample_check), bits 8-15 sample counter (mod 256),
 *             bits 6-7 01, bit 3 1, bit 2 0, bits 0-1 channel
 *   A code of 2^(bits-1) stands for the full scale of the channel's input range (QMB58 input
 *   ranges: ±10 V and ±2 V differential, ±5 V and ±1 V ICP); the overload bit marks a sample whose
 *   input lay beyond the full scale (the code then sits at the end of the scale).
 */
#ifndef QMB58_PROTOCOL_H
#define QMB58_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QMB58_MODULE_ID 0x3A3Au
#define QMB58_CHANNELS 4
#define QMB58_FREQ_CODES 16
#define QMB58_SERIAL_LEN 16

/* Command word fields. */
#define QMB58_WORD_MARK 0x8000u
#define QMB58_TAG_MASK 0xF0C0u
#define QMB58_ANSWER_TAG 0x80C0u
#define QMB58_SLOT_SHIFT 8
#define QMB58_DATA_SHIFT 16

/* Command codes. */
#define QMB58_CMD_GET_INFO 0xC1u
#define QMB58_CMD_CONFIG 0xC2u
#define QMB58_CMD_CONFIG_CH 0xC3u
#define QMB58_CMD_APPLY 0xC4u
#define QMB58_CMD_START 0xC5u
#define QMB58_CMD_STOP 0xC6u
#define QMB58_REPLY_INFO 0xC8u
#define QMB58_REPLY_SERIAL 0xC9u
#define QMB58_REPLY_ERROR 0xCFu

/* Data of an ERROR answer. */
#define QMB58_ERR_SLOT 1u
#define QMB58_ERR_BUSY 2u
#define QMB58_ERR_UNKNOWN 3u
#define QMB58_ERR_CHANNEL_LIMIT 4u /* more channels than the 24-bit format allows at this rate */
#define QMB58_ERR_NO_ICP 5u        /* ICP input asked of a first-modification module */
#define QMB58_ERR_NO_CHANNEL 6u    /* no channel enabled */
#define QMB58_ERR_NOT_CONFIGURED 7u
#define QMB58_ERR_REFUSED 8u /* the module refused the configuration (hardware fault) */

/* Data formats. */
#define QMB58_FORMAT_20BIT 0
#define QMB58_FORMAT_24BIT 1

/* Data word fields. */
#define QMB58_DATA_TAG_MASK 0xC0u
#define QMB58_DATA_TAG 0x40u
#define QMB58_DATA_SECOND 0x08u /* word B of a 24-bit sample */
#define QMB58_DATA_OVERLOAD 0x04u
#define QMB58_DATA_CHANNEL_MASK 0x03u

/* Rate of a frequency code in samples per second per channel: 117187.5 / (code's divider). */
static inline double qmb58_rate_hz(int code) {
    static const double rates[QMB58_FREQ_CODES] = {
        117187.5,     78125.0,     58593.75,     39062.5,    29296.875,   19531.25,
        14648.4375,   9765.625,    7324.21875,   4882.8125,  3662.109375, 2441.40625,
        1831.0546875, 1220.703125, 915.52734375, 610.3515625};
    return code >= 0 && code < QMB58_FREQ_CODES ? rates[code] : 0.0;
}

/* How many channels the module runs at once in a format and frequency code: the 24-bit format
 * takes two words per sample, so the fastest two rates carry fewer channels. */
static inline int qmb58_channel_limit(int format, int freqCode) {
    if (format != QMB58_FORMAT_24BIT) return QMB58_CHANNELS;
    if (freqCode == 0) return 2;
    if (freqCode == 1) return 3;
    return QMB58_CHANNELS;
}

static inline int qmb58_words_per_sample(int format) {
    return format == QMB58_FORMAT_24BIT ? 2 : 1;
}
static inline int qmb58_code_bits(int format) { return format == QMB58_FORMAT_24BIT ? 24 : 20; }

/* Full scale of an input in volts: range code 1 = ±10 V (±5 V ICP), 0 = ±2 V (±1 V ICP). */
static inline double qmb58_full_scale_v(int rangeCode, int icp) {
    double fs = rangeCode ? 10.0 : 2.0;
    return icp ? fs / 2.0 : fs;
}

/* Command or answer word for slot 1-16. */
static inline uint32_t qmb58_command(uint32_t code, int slot, uint32_t data) {
    return (code & 0xFFu) | ((uint32_t)((slot - 1) & 0xF) << QMB58_SLOT_SHIFT) | QMB58_WORD_MARK |
           ((data & 0xFFFFu) << QMB58_DATA_SHIFT);
}
static inline int qmb58_is_answer(uint32_t word) {
    return (word & QMB58_TAG_MASK) == QMB58_ANSWER_TAG;
}
static inline uint32_t qmb58_word_code(uint32_t word) { return word & 0xFFu; }
static inline int qmb58_word_slot(uint32_t word) { return (int)((word >> 8) & 0xFu) + 1; }
static inline uint32_t qmb58_word_data(uint32_t word) { return word >> 16; }

/* CONFIG data: bits 0-3 frequency code, bit 4 24-bit format, bit 5 current source 10 mA,
 * bit 6 test modes. */
static inline uint32_t qmb58_config_common(int freqCode, int format, int current10mA,
                                           int testModes) {
    return ((uint32_t)freqCode & 0xFu) | (format ? 0x10u : 0u) | (current10mA ? 0x20u : 0u) |
           (testModes ? 0x40u : 0u);
}
/* CONFIG_CH data: bits 0-1 channel, bit 2 enabled, bit 3 range code, bit 4 AC coupling, bit 5 ICP.
 */
static inline uint32_t qmb58_config_channel(int channel, int enabled, int rangeCode, int ac,
                                            int icp) {
    return ((uint32_t)channel & 0x3u) | (enabled ? 0x4u : 0u) | (rangeCode ? 0x8u : 0u) |
           (ac ? 0x10u : 0u) | (icp ? 0x20u : 0u);
}

/* Clamps a code to the signed range of `bits` bits; *overload tells whether it had to. */
static inline int32_t qmb58_clamp_code(double code, int bits, int* overload) {
    const double top = (double)((1L << (bits - 1)) - 1);
    const double bottom = -(double)(1L << (bits - 1));
    *overload = code > top || code < bottom;
    if (code > top) return (int32_t)top;
    if (code < bottom) return (int32_t)bottom;
    return (int32_t)(code < 0 ? code - 0.5 : code + 0.5);
}

static inline uint32_t qmb58_sample_check(int32_t code, int channel, uint32_t counter) {
    uint32_t c = (uint32_t)code & 0xFFFFFFu;
    return ((c ^ (c >> 8) ^ ((uint32_t)channel << 4) ^ (counter << 8) ^ 0xA55Au) * 0x9E37u) &
           0xFFFFu;
}

static inline uint32_t qmb58_encode_20(int32_t code, int channel, int overload) {
    return ((uint32_t)code << 12) | QMB58_DATA_TAG | (overload ? QMB58_DATA_OVERLOAD : 0u) |
           ((uint32_t)channel & QMB58_DATA_CHANNEL_MASK);
}

static inline void qmb58_encode_24(int32_t code, int channel, int overload, uint32_t counter,
                                   uint32_t out[2]) {
    out[0] = ((uint32_t)code << 8) | QMB58_DATA_TAG | (overload ? QMB58_DATA_OVERLOAD : 0u) |
             ((uint32_t)channel & QMB58_DATA_CHANNEL_MASK);
    out[1] = (qmb58_sample_check(code, channel, counter & 0xFFu) << 16) | ((counter & 0xFFu) << 8) |
             QMB58_DATA_TAG | QMB58_DATA_SECOND | ((uint32_t)channel & QMB58_DATA_CHANNEL_MASK);
}

static inline int qmb58_is_data(uint32_t word) {
    return (word & QMB58_DATA_TAG_MASK) == QMB58_DATA_TAG;
}

/* 0 with *code, *channel and *overload set, -1 when the word is no well-formed 20-bit sample. */
static inline int qmb58_decode_20(uint32_t word, int32_t* code, int* channel, int* overload) {
    if (!qmb58_is_data(word) || (word & QMB58_DATA_SECOND) || (word & 0xF00u)) return -1;
    *code = (int32_t)word >> 12;
    *channel = (int)(word & QMB58_DATA_CHANNEL_MASK);
    *overload = (word & QMB58_DATA_OVERLOAD) != 0;
    return 0;
}

/* 0 with the fields set, -1 when the two words are no well-formed 24-bit sample. */
static inline int qmb58_decode_24(uint32_t a, uint32_t b, int32_t* code, int* channel,
                                  int* overload) {
    if (!qmb58_is_data(a) || !qmb58_is_data(b) || (a & QMB58_DATA_SECOND) ||
        !(b & QMB58_DATA_SECOND))
        return -1;
    int ch = (int)(a & QMB58_DATA_CHANNEL_MASK);
    if ((int)(b & QMB58_DATA_CHANNEL_MASK) != ch) return -1;
    int32_t c = (int32_t)a >> 8;
    if ((b >> 16) != qmb58_sample_check(c, ch, (b >> 8) & 0xFFu)) return -1;
    *code = c;
    *channel = ch;
    *overload = (a & QMB58_DATA_OVERLOAD) != 0;
    return 0;
}

/* Volts of a code in a format on an input. */
static inline double qmb58_code_volts(int32_t code, int format, int rangeCode, int icp) {
    return (double)code * qmb58_full_scale_v(rangeCode, icp) /
           (double)(1L << (qmb58_code_bits(format) - 1));
}

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* QMB58_PROTOCOL_H */
