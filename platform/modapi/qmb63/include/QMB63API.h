/*
 * QMB63API - module library of the QMB63 carrier of up to eight mezzanine boards.
 *
 * Flat C interface on top of the crate API (word protocol in qmb63_protocol.h). Results are int:
 * 0 success, negative error with text from QMB63_GetErrorString (or QMB_GetErrorString: one table
 * for the crate API and every library).
 *
 * Typical use:
 *   QMB63_Init(&m); QMB63_Open(&m, addr, port, serial, slot); QMB63_GetConfig(&m);
 *   QMB63_GetDescription(&m, 511);
 *   m.divider = d; copy each board's four calibration doubles (descriptions[b] + 36) into
 *   m.config[b].calib; QMB63_SetConfig(&m); QMB63_ADCStart(&m);
 *   QMB63_Recv(&m, words, NULL, 8 * frames, 10000);
 *   QMB63_ProcessData(&m, words, values, &n, 1, 1); QMB63_ADCStop(&m); QMB63_Close(&m);
 *
 * The calibration doubles take effect only from the configuration blocks: the library never
 * copies them from the descriptions itself (they start at zero).
 * Thread safety: one record is used by one thread at a time.
 */
#ifndef QMB63API_H
#define QMB63API_H

#include <stddef.h>
#include <stdint.h>

#include "qmb63_protocol.h"
#include "qmbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QMB63_RECORD_SIZE 4096
#define QMB63_REPLY_TIMEOUT_MS 2000 /* one command exchange */
#define QMB63_STOP_TIMEOUT_MS 3000  /* the stop echo behind the data in flight */

/* QMB63_GetDescription mask: bit 0 the carrier, bit p the board at position p. */
#define QMB63_DESCR_ALL 511

#pragma pack(push, 1)
/* Configuration block of one board position (80 bytes); the last one's tail holds the carrier
 * serial text. */
typedef struct Qmb63ConfigBlock {
    double calib[4];    /* 0: gain and offset of channel 1, gain and offset of channel 2 */
    uint8_t apiUse[32]; /* 32 */
    char tail[16];      /* 64: block 7: the carrier serial */
} QMB63CONFIGBLOCK;

typedef struct Qmb63Handle {
    int32_t size;                             /* 0: QMB63_RECORD_SIZE after QMB63_Init */
    QMBHANDLE crate;                          /* 4: crate channel of the module */
    uint8_t reserved40;                       /* 40 */
    uint8_t divider;                          /* 41: frame divider 0-255 */
    uint8_t reserved42[2];                    /* 42 */
    int32_t slot;                             /* 44: library state from here to byte 92 */
    int32_t opened;                           /* 48 */
    int32_t running;                          /* 52 */
    uint32_t firmwareVersion;                 /* 56: major << 8 | minor (QMB63_GetConfig) */
    int32_t boardMask;                        /* 60: mounted positions (QMB63_GetConfig) */
    uint8_t reserved64[28];                   /* 64 */
    QMB63CONFIGBLOCK config[QMB63_POSITIONS]; /* 92 */
    int32_t carryCount;                       /* 732: words of a frame cut by a short receive */
    uint32_t carry[QMB63_FRAME_WORDS];        /* 736 */
    uint8_t reserved768[512];                 /* 768 */
    uint8_t descriptions[QMB63_POSITIONS][QMB63_DESCR_SIZE]; /* 1280 (QMB63_GetDescription) */
    uint8_t reserved3872[224];                               /* 3872 */
} QMB63HANDLE;
#pragma pack(pop)

enum {
    QMB63_OK = 0,
    QMB63_E_PARAM = -6301,     /* invalid argument or record */
    QMB63_E_NOT_OPEN = -6302,  /* module is not open */
    QMB63_E_MODULE = -6303,    /* the module answered with an error */
    QMB63_E_ANSWER = -6304,    /* answer is not the echo of the command */
    QMB63_E_NO_ANSWER = -6305, /* no answer from the module in time */
    QMB63_E_BUSY = -6306,      /* acquisition is running */
    QMB63_E_NOT_QMB63 = -6307  /* the slot holds no QMB63 */
};

int QMB63_Init(QMB63HANDLE *m);
int QMB63_Open(QMB63HANDLE *m, uint32_t serverAddress, uint16_t serverPort, const char *crateSerial,
               int slot);
int QMB63_Close(QMB63HANDLE *m);
/* Reads the mounted positions and the firmware version. */
int QMB63_GetConfig(QMB63HANDLE *m);
/* Reads the carrier serial (bit 0 of `mask`, into config[7].tail) and the descriptions of the
 * positions whose bit is set (bit p for position p) into `descriptions`. */
int QMB63_GetDescription(QMB63HANDLE *m, int mask);
/* Sends the divider. */
int QMB63_SetConfig(QMB63HANDLE *m);
int QMB63_ADCStart(QMB63HANDLE *m);
/* Stops the stream; words still buffered or in flight are dropped. */
int QMB63_ADCStop(QMB63HANDLE *m);
/* Receives up to `count` words (see QMB_Recv); the count or a negative code. */
int QMB63_Recv(QMB63HANDLE *m, uint32_t *words, uint32_t *timeMarks, int count, int timeoutMs);
/* Turns whole frames into 16 values each, channel 2b for channel 1 and 2b + 1 for channel 2 of
 * the board at position b + 1. sw2 nonzero: codes scaled to the board's full scale, else raw
 * codes; sw1 nonzero: then value = gain * value + offset with the configuration block's
 * calibration doubles. A frame cut at the end is kept and completed by the next call. *count:
 * words in, values out; `values` has room for 2 * *count + 16 values. */
int QMB63_ProcessData(QMB63HANDLE *m, const uint32_t *words, double *values, int *count, int sw1,
                      int sw2);
const char *QMB63_GetErrorString(int code);

/* The carrier serial text (16 bytes, terminated unless full). */
static inline const char *QMB63_CarrierSerial(const QMB63HANDLE *m) { return m->config[7].tail; }

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#define QMB63_STATIC_ASSERT static_assert
#else
#define QMB63_STATIC_ASSERT _Static_assert
#endif
QMB63_STATIC_ASSERT(sizeof(QMB63HANDLE) == QMB63_RECORD_SIZE, "QMB63 record is 4096 bytes");
QMB63_STATIC_ASSERT(offsetof(QMB63HANDLE, crate) == 4, "crate record at 4");
QMB63_STATIC_ASSERT(offsetof(QMB63HANDLE, divider) == 41, "divider byte at 41");
QMB63_STATIC_ASSERT(sizeof(QMB63CONFIGBLOCK) == 80, "configuration blocks are 80 bytes");
QMB63_STATIC_ASSERT(offsetof(QMB63HANDLE, config) == 92, "configuration blocks from 92");
QMB63_STATIC_ASSERT(offsetof(QMB63HANDLE, config) + 7 * 80 + offsetof(QMB63CONFIGBLOCK, tail) ==
                        716,
                    "carrier serial at 716");
QMB63_STATIC_ASSERT(offsetof(QMB63HANDLE, descriptions) == 1280, "board descriptions from 1280");

#endif /* QMB63API_H */
