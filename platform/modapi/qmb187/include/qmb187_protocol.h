/*
 * Word protocol of the QMB187 module (two channels, 10 MHz or 1 MHz sampling): the one
 * definition that the module API (QMB187API) and the module simulation inside qmbd both include.
 * Pure constants and pure functions, C and C++.
 *
 * Every word is 32 bits and travels through the crate API on the module's channel. The top four
 * bits tell the kind of a word:
 *
 *   command / answer  0x8: bits 24-27 slot - 1, bits 16-23 command code, bits 0-15 data
 *   sample            0xA: bit 27 frame marked invalid, bits 25-26 frame counter (mod 4),
 *                          bit 24 channel (0 or 1), bits 0-23 signed code (two's complement)
 *   event             0xE: bits 8-23 frame counter (mod 65536), bits 0-7 event code
 *
 * A sample code is in units of FS / 2^23, FS being the channel's range (10, 5, 2, 1 or 0.5 V).
 *
 * Module behaviour per command (an answer is the command word itself, its data replaced where
 * said; ERROR answers carry a QMB187_ERR_* code as data):
 *   IDENTIFY        answer data: PLD version (bits 0-7), bit 8 set while the FPGA is loaded
 *   READ_SERIAL     8 answers READ_SERIAL, each with two characters (low byte first) of the
 *                   16-character serial text
 *   FPGA_VERSION    answer data: FPGA version; ERROR NO_FPGA before a load
 *   FPGA_BEGIN      data = block count (1..QMB187_FPGA_MAX_BLOCKS); the FPGA is unloaded; echo
 *   FPGA_DATA       data = the next two image bytes (low byte first); no answer
 *   FPGA_BLOCK_END  data = qmb187_block_sum of the block's bytes; echo, or ERROR IMAGE when the
 *                   sum or the word count of the block is wrong (the load is then void)
 *   FPGA_END        echo with the FPGA version of the image header, or ERROR IMAGE (bad header,
 *                   missing blocks) or ERROR LOAD (the module failed to configure)
 *   CFG_CHANNEL     data = qmb187_cfg_channel(...); no answer
 *   CFG_FRAME_LO/HI data = low / high 16 bits of the frame size (samples per channel); no answer
 *   CFG_START       data = start mode (bits 0-7) | byte 0x89 of the configuration << 8; no answer
 *   CFG_DIVIDER     data = sampling-frequency divider; no answer
 *   CFG_AUX         data = configuration word 0x90 (bits 0-7) | word 0x94 << 8; no answer
 *   CFG_APPLY       checks the words since the last APPLY (qmb187_config_check) and takes them:
 *                   echo, or ERROR CONFIG (the previous configuration stays); ERROR BUSY while
 *                   acquisition runs, NO_FPGA before a load
 *   START           echo, then by the start mode: 7 frames back to back, each an event
 *                   SOF followed by its samples; 8 samples without events; 0 one frame per
 *                   FRAME_START. Samples of a frame are interleaved over the enabled channels,
 *                   channel 1 first. ERROR NOT_CONFIGURED before an accepted configuration.
 *   FRAME_START     start mode 0: one frame (event and samples); echo. ERROR NOT_RUNNING.
 *   STOP            drops every queued data word, then echo (so the echo is the last word)
 *   ZERO_MEASURE    data = range of channel 1 (bits 0-3) | range of channel 2 << 4: the inputs
 *                   are shorted and measured; two answers ZERO_MEASURE (channel 1, channel 2),
 *                   data = the zero offset as a signed 16-bit code in FS / 2^23. ERROR BUSY.
 *   any other code  ERROR UNKNOWN
 * A command whose slot field is not the module's answers ERROR SLOT.
 */
#ifndef QMB187_PROTOCOL_H
#define QMB187_PROTOCOL_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QMB187_MODULE_ID 0xBBBBu

/* Word kinds (bits 28-31). */
#define QMB187_KIND_MASK 0xF0000000u
#define QMB187_KIND_COMMAND 0x80000000u
#define QMB187_KIND_SAMPLE 0xA0000000u
#define QMB187_KIND_EVENT 0xE0000000u

/* Command codes. */
#define QMB187_CMD_IDENTIFY 0x01u
#define QMB187_CMD_READ_SERIAL 0x02u
#define QMB187_CMD_FPGA_VERSION 0x03u
#define QMB187_CMD_FPGA_BEGIN 0x10u
#define QMB187_CMD_FPGA_DATA 0x11u
#define QMB187_CMD_FPGA_BLOCK_END 0x12u
#define QMB187_CMD_FPGA_END 0x13u
#define QMB187_CMD_CFG_CHANNEL 0x20u
#define QMB187_CMD_CFG_FRAME_LO 0x21u
#define QMB187_CMD_CFG_FRAME_HI 0x22u
#define QMB187_CMD_CFG_START 0x23u
#define QMB187_CMD_CFG_DIVIDER 0x24u
#define QMB187_CMD_CFG_AUX 0x25u
#define QMB187_CMD_CFG_APPLY 0x26u
#define QMB187_CMD_START 0x30u
#define QMB187_CMD_STOP 0x31u
#define QMB187_CMD_FRAME_START 0x32u
#define QMB187_CMD_ZERO_MEASURE 0x40u
#define QMB187_REPLY_ERROR 0x7Fu

/* Data of an ERROR answer. */
#define QMB187_ERR_UNKNOWN 1u
#define QMB187_ERR_SLOT 2u
#define QMB187_ERR_BUSY 3u
#define QMB187_ERR_NO_FPGA 4u
#define QMB187_ERR_IMAGE 5u
#define QMB187_ERR_LOAD 6u
#define QMB187_ERR_CONFIG 7u
#define QMB187_ERR_NOT_CONFIGURED 8u
#define QMB187_ERR_NOT_RUNNING 9u
#define QMB187_ERR_START 10u
#define QMB187_ERR_ZERO 11u

/* Event codes. */
#define QMB187_EVENT_SOF 2u

/* Sample word fields. */
#define QMB187_SAMPLE_INVALID 0x08000000u
#define QMB187_SAMPLE_CHANNEL 0x01000000u
#define QMB187_SAMPLE_COUNTER_SHIFT 25
#define QMB187_CODE_MASK 0x00FFFFFFu
#define QMB187_CODE_FULL_SCALE 8388608.0 /* 2^23: code of FS */
#define QMB187_CODE_MAX 8388607
#define QMB187_CODE_MIN (-8388608)

/* Channels, ranges, modes, frequencies. */
#define QMB187_CHANNELS 2
#define QMB187_RANGES 5
#define QMB187_MODE_ACDC 0     /* input as it is */
#define QMB187_MODE_AC 1       /* the input's DC part removed */
#define QMB187_MODE_OWN_ZERO 2 /* inputs shorted: the ADC's own zero */
#define QMB187_MODES 3
#define QMB187_BASE_CLOCK_HZ 10000000.0
#define QMB187_DIVIDER_10MHZ 0
#define QMB187_DIVIDER_1MHZ 9

/* Start modes (configuration byte 0x88). */
#define QMB187_START_SOFTWARE 0 /* one frame per FRAME_START */
#define QMB187_START_SOF 7      /* frames back to back, each announced by an SOF event */
#define QMB187_START_NONE 8     /* continuous samples, no frames, no events */

/* The configuration values the module accepts for its fixed fields. */
#define QMB187_CFG_DATA_FORMAT 1 /* byte 0x89: 24-bit codes with channel and frame marks */
#define QMB187_CFG_WORD90 9      /* word 0x90: data burst of 2^9 words */
#define QMB187_CFG_WORD94 \
    2 /* word 0x94: frame buffers of the module (one being filled, one held) */
/* Most samples of one frame, over all enabled channels. */
#define QMB187_FRAME_CAP 0xFFFE00u

/* FPGA image: blocks of QMB187_FPGA_BLOCK_BYTES, the first starting with the header. */
#define QMB187_FPGA_BLOCK_BYTES 512
#define QMB187_FPGA_MAX_BLOCKS 2048
#define QMB187_FPGA_MAGIC 0x37383151u /* "Q187" little-endian at byte 0 */
/* Image header: magic (4 bytes), FPGA version (2 bytes), block count (2 bytes), little-endian. */
#define QMB187_FPGA_HEADER_BYTES 8

/* Range full scale in volts of a range index 0..4; 0 for an index outside. */
static inline double qmb187_range_volts(int range) {
    static const double table[QMB187_RANGES] = {10.0, 5.0, 2.0, 1.0, 0.5};
    return range >= 0 && range < QMB187_RANGES ? table[range] : 0.0;
}

/* Sampling frequency of a divider: 10 MHz / (divider + 1). */
static inline double qmb187_frequency(uint32_t divider) {
    return QMB187_BASE_CLOCK_HZ / ((double)divider + 1.0);
}

/* ---- command words ---- */

static inline uint32_t qmb187_command(uint32_t code, int slot, uint32_t data) {
    return QMB187_KIND_COMMAND | ((uint32_t)((slot - 1) & 0xF) << 24) | ((code & 0xFFu) << 16) |
           (data & 0xFFFFu);
}
static inline int qmb187_is_answer(uint32_t word) {
    return (word & QMB187_KIND_MASK) == QMB187_KIND_COMMAND;
}
static inline uint32_t qmb187_word_code(uint32_t word) { return (word >> 16) & 0xFFu; }
static inline int qmb187_word_slot(uint32_t word) { return (int)((word >> 24) & 0xFu) + 1; }
static inline uint32_t qmb187_word_data(uint32_t word) { return word & 0xFFFFu; }

/* CFG_CHANNEL data: channel index 0/1 (bit 12), enabled (bit 8), range (bits 4-7), mode (bits 0-3).
 */
static inline uint32_t qmb187_cfg_channel(int channel, int enabled, int range, int mode) {
    return ((uint32_t)(channel & 1) << 12) | ((uint32_t)(enabled ? 1 : 0) << 8) |
           ((uint32_t)(range & 0xF) << 4) | (uint32_t)(mode & 0xF);
}

/* ---- sample and event words ---- */

static inline uint32_t qmb187_sample(int32_t code, int channel, uint32_t frame, int invalid) {
    return QMB187_KIND_SAMPLE | (invalid ? QMB187_SAMPLE_INVALID : 0u) |
           ((frame & 3u) << QMB187_SAMPLE_COUNTER_SHIFT) | (channel ? QMB187_SAMPLE_CHANNEL : 0u) |
           ((uint32_t)code & QMB187_CODE_MASK);
}
static inline int qmb187_is_sample(uint32_t word) {
    return (word & QMB187_KIND_MASK) == QMB187_KIND_SAMPLE;
}
static inline int qmb187_sample_channel(uint32_t word) {
    return (word & QMB187_SAMPLE_CHANNEL) ? 1 : 0;
}
static inline int qmb187_sample_invalid(uint32_t word) {
    return (word & QMB187_SAMPLE_INVALID) ? 1 : 0;
}
/* The signed code of a sample word (sign-extended from 24 bits). */
static inline int32_t qmb187_sample_code(uint32_t word) {
    uint32_t c = word & QMB187_CODE_MASK;
    return (c & 0x800000u) ? (int32_t)(c | 0xFF000000u) : (int32_t)c;
}

static inline uint32_t qmb187_event(uint32_t code, uint32_t frame) {
    return QMB187_KIND_EVENT | ((frame & 0xFFFFu) << 8) | (code & 0xFFu);
}
static inline int qmb187_is_event(uint32_t word) {
    return (word & QMB187_KIND_MASK) == QMB187_KIND_EVENT;
}
static inline uint32_t qmb187_event_code(uint32_t word) { return word & 0xFFu; }

/* ---- FPGA image ---- */

/* Check of one block: the 16-bit sum of its bytes, each weighted by its index + 1. */
static inline uint32_t qmb187_block_sum(const uint8_t *bytes, int count) {
    uint32_t sum = 0;
    for (int i = 0; i < count; ++i) sum += (uint32_t)bytes[i] * (uint32_t)(i + 1);
    return sum & 0xFFFFu;
}

/* ---- configuration ---- */

/* The configuration fields the module checks, as the CFG_* words carry them. */
typedef struct qmb187_config_words {
    int enabled[QMB187_CHANNELS];
    int range[QMB187_CHANNELS];
    int mode[QMB187_CHANNELS];
    uint32_t frameSize;
    uint32_t startMode;
    uint32_t dataFormat;
    uint32_t divider;
    uint32_t word90;
    uint32_t word94;
} qmb187_config_words;

/* 0 when the module takes the configuration, else QMB187_ERR_CONFIG: at least one channel;
 * ranges 0..4 and modes 0..2; a divider of 10 MHz or 1 MHz; start mode 0, 7 or 8; the fixed
 * fields at their values; 1 <= frame size and frame size x enabled channels <= QMB187_FRAME_CAP. */
static inline uint32_t qmb187_config_check(const qmb187_config_words *c) {
    int count = 0;
    for (int ch = 0; ch < QMB187_CHANNELS; ++ch) {
        if (c->range[ch] < 0 || c->range[ch] >= QMB187_RANGES) return QMB187_ERR_CONFIG;
        if (c->mode[ch] < 0 || c->mode[ch] >= QMB187_MODES) return QMB187_ERR_CONFIG;
        if (c->enabled[ch]) ++count;
    }
    if (count == 0) return QMB187_ERR_CONFIG;
    if (c->divider != QMB187_DIVIDER_10MHZ && c->divider != QMB187_DIVIDER_1MHZ)
        return QMB187_ERR_CONFIG;
    if (c->startMode != QMB187_START_SOFTWARE && c->startMode != QMB187_START_SOF &&
        c->startMode != QMB187_START_NONE)
        return QMB187_ERR_CONFIG;
    if (c->dataFormat != QMB187_CFG_DATA_FORMAT || c->word90 != QMB187_CFG_WORD90 ||
        c->word94 != QMB187_CFG_WORD94)
        return QMB187_ERR_CONFIG;
    if (c->frameSize == 0 || (uint64_t)c->frameSize * (uint64_t)count > QMB187_FRAME_CAP)
        return QMB187_ERR_CONFIG;
    return 0;
}

#ifdef __cplusplus
}
#endif

#endif /* QMB187_PROTOCOL_H */
