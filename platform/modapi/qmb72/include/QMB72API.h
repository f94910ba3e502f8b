/*
 * QMB72API - module library of the QMB72 (sixteen reciprocal counting channels on up to eight
 * mezzanine boards of two channels each; modifications "QMB72" and "QMB72М", the latter with
 * board serials).
 *
 * Flat C interface on top of the crate API: the handle record embeds a crate handle record whose
 * channel is the module's slot; every call talks to the module in the words of qmb72_protocol.h.
 * Results are int: 0 success, negative error with text from QMB72_GetErrorString (or
 * QMB_GetErrorString: one table for the crate API and every library). Codes of the crate API
 * (-1..-99) pass through unchanged; the library's own codes are QMB72_E_*.
 *
 * Typical use (frequencies of the enabled channels every gate time):
 *   QMB72_Init(&m); QMB72_Open(&m, addr, port, serial, slot, "");
 *   QMB72_GetMezzaninesInfo(&m, table);               8 records of QMB72_MEZZ_RECORD_SIZE bytes
 *   for each enabled channel: m.lchannels[m.lchannelCount++] =
 *       QMB72_CreateLChannelEx(ch, &upper, &lower, range, 1, band);
 *   m.acqTimeMs = 1000; m.flags = 0; QMB72_Config(&m);     frameFactor valid from here on
 *   QMB72_Start(&m);
 *   n = QMB72_Recv(&m, words, NULL, 32 * m.frameFactor, 500);   (until a whole frame is in)
 *   count = 32 * m.frameFactor; QMB72_ProcessData(&m, words, NULL, hz, &count);
 *   QMB72_Stop(&m); QMB72_Close(&m);
 *
 * Time-outs: every call returns within its time-out argument or within QMB72_REPLY_TIMEOUT_MS per
 * command exchange; a dead server or module is an error, never a hang.
 * Thread safety: a record is used by one thread at a time.
 */
#ifndef QMB72API_H
#define QMB72API_H

#include <stddef.h>
#include <stdint.h>

#include "qmb72_protocol.h"
#include "qmbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QMB72_RECORD_SIZE 512
#define QMB72_REPLY_TIMEOUT_MS 2000 /* one command exchange */
#define QMB72_STOP_TIMEOUT_MS 3000  /* the stop echo behind the frames in flight */

/* Mezzanine table of QMB72_GetMezzaninesInfo: QMB72_POSITIONS records of this size; a record
 * whose first byte is 0 means no board at that position. */
#define QMB72_MEZZ_RECORD_SIZE 128
#define QMB72_MEZZ_TABLE_SIZE (QMB72_POSITIONS * QMB72_MEZZ_RECORD_SIZE)
#define QMB72_MEZZ_NAME 0      /* board name, NUL-terminated within 16 bytes */
#define QMB72_MEZZ_SERIAL 16   /* board serial, NUL-terminated within 16 bytes; empty on "QMB72" */
#define QMB72_MEZZ_CHANNELS 40 /* uint8: channels of the board (2) */

#define QMB72_SERIAL_SIZE 24 /* handle serial field: up to 16 characters, always terminated */

#pragma pack(push, 1)
/* Handle record, QMB72_RECORD_SIZE bytes; the offsets are a contract with the programs, which
 * write flags, lchannelCount, lchannels and acqTimeMs before QMB72_Config. */
typedef struct Qmb72Handle {
    int32_t size;                       /* 0: QMB72_RECORD_SIZE after QMB72_Init */
    QMBHANDLE crate;                    /* 4: crate channel of the module (36 bytes) */
    int32_t opened;                     /* 40: nonzero while open */
    int32_t flags;                      /* 44: acquisition flags, must be 0 */
    int32_t lchannelCount;              /* 48: logical channels in lchannels (0..16) */
    uint32_t lchannels[QMB72_CHANNELS]; /* 52: logical channel words (QMB72_CreateLChannelEx) */
    double inputSpan;                   /* 116: peak-to-peak input span in V (20: ±10 V) */
    int32_t slot;                       /* 124 */
    uint8_t running;                    /* 128: nonzero while acquisition runs */
    uint8_t configured;                 /* 129: nonzero after an accepted configuration */
    uint8_t reserved130[2];             /* 130 */
    uint32_t firmwareVersion;           /* 132 */
    int32_t acqTimeMs;                  /* 136: gate time in ms; QMB72_Config rounds it to the
                                           module's 10 ms steps (at least 10 ms) */
    int32_t frameFactor;                /* 140: a frame is 32 x this many words (QMB72_Config) */
    int32_t appliedCount;               /* 144: logical channels of the applied configuration */
    uint8_t reserved148[11];            /* 148 */
    uint8_t modification;               /* 159: 1 on the "QMB72М" modification */
    char serial[QMB72_SERIAL_SIZE];     /* 160: module serial, NUL-terminated */
    uint32_t applied[QMB72_CHANNELS];   /* 184: logical channels of the applied configuration */
    uint8_t reserved248[264];           /* 248 */
} QMB72HANDLE;
#pragma pack(pop)

/* Error codes of the module library. */
enum {
    QMB72_OK = 0,
    QMB72_E_PARAM = -7201,          /* invalid argument or handle record */
    QMB72_E_NOT_OPEN = -7202,       /* module is not open */
    QMB72_E_NO_ANSWER = -7203,      /* no answer from the module in time */
    QMB72_E_ANSWER = -7204,         /* unexpected answer from the module */
    QMB72_E_MODULE = -7205,         /* the module reported a failure */
    QMB72_E_CONFIG = -7206,         /* acquisition configuration refused */
    QMB72_E_BUSY = -7207,           /* acquisition running */
    QMB72_E_NOT_QMB72 = -7208,      /* the slot holds no QMB72 */
    QMB72_E_FRAME = -7209,          /* frame words malformed or of another configuration */
    QMB72_E_FRAME_SIZE = -7210,     /* word count is not one whole frame or more */
    QMB72_E_NOT_CONFIGURED = -7211, /* no accepted configuration */
    QMB72_E_FIRMWARE = -7212        /* firmware file given: the module runs its built-in one */
};

/* Prepares a record (closing it first when it is open). */
int QMB72_Init(QMB72HANDLE *m);
/* Opens the module in `slot` (1-16) of the crate `crateSerial` (empty: the server's first crate)
 * on the given server (address 0 and port 0 keep the record's defaults); fills serial,
 * modification and firmware version. `firmware` must be NULL or "" (the built-in firmware). */
int QMB72_Open(QMB72HANDLE *m, uint32_t serverAddress, uint32_t serverPort, const char *crateSerial,
               int slot, const char *firmware);
/* Stops a running acquisition and closes the channel; safe on a record that is not open. */
int QMB72_Close(QMB72HANDLE *m);
/* 0 while open, QMB72_E_NOT_OPEN otherwise. */
int QMB72_IsOpened(QMB72HANDLE *m);
/* Fills `table` (QMB72_MEZZ_TABLE_SIZE bytes) with the record of every mezzanine position. */
int QMB72_GetMezzaninesInfo(QMB72HANDLE *m, void *table);
/* The logical channel word of physical channel `channel` (1-16) with thresholds in volts, a
 * threshold range (0 ±10 V, 1 ±1 V), mode 1 (frequency) and band (0 low, 1 high); 0 (refused by
 * QMB72_Config) for arguments outside those ranges or a null threshold pointer. */
uint32_t QMB72_CreateLChannelEx(int channel, const double *upper, const double *lower, int range,
                                int mode, int band);
/* Transmits flags, the logical channels and the gate time of the record; on success the record's
 * acqTimeMs holds the gate time the module took and frameFactor is valid. Not while running. */
int QMB72_Config(QMB72HANDLE *m);
int QMB72_Start(QMB72HANDLE *m);
/* Stops acquisition; words still buffered or in flight are dropped. */
int QMB72_Stop(QMB72HANDLE *m);
/* Receives up to `count` frame words within timeoutMs; returns how many (0 or more) or a
 * negative code. Stray answers among them are left out. `timeMarks` must be NULL. */
int QMB72_Recv(QMB72HANDLE *m, uint32_t *words, uint32_t *timeMarks, int count, int timeoutMs);
/* Turns whole frames into frequencies in Hz, one per logical channel of the applied
 * configuration in its order (0 Hz for a channel that counted no whole period). *count: words
 * in (a multiple of 32 x frameFactor), values out. `timeMarks` must be NULL. A frame that does
 * not match the applied configuration gives QMB72_E_FRAME and writes nothing. */
int QMB72_ProcessData(QMB72HANDLE *m, const uint32_t *words, uint32_t *timeMarks, double *values,
                      int *count);
/* Static text of a code, valid for the whole process. */
const char *QMB72_GetErrorString(int code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#define QMB72_STATIC_ASSERT static_assert
#else
#define QMB72_STATIC_ASSERT _Static_assert
#endif
QMB72_STATIC_ASSERT(sizeof(QMB72HANDLE) == QMB72_RECORD_SIZE, "QMB72 record is 512 bytes");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, crate) == 4, "crate channel at 4");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, flags) == 44, "flags at 44");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, lchannelCount) == 48, "logical channel count at 48");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, lchannels) == 52, "logical channels from 52");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, inputSpan) == 116, "input span at 116");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, acqTimeMs) == 136, "acquisition time at 136");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, frameFactor) == 140, "frame factor at 140");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, modification) == 159, "modification flag at 159");
QMB72_STATIC_ASSERT(offsetof(QMB72HANDLE, serial) == 160, "serial at 160");

#endif /* QMB72API_H */
