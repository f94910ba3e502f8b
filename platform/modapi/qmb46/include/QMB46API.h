/*
 * QMB46API - module library of the QMB46 (32 voltage inputs, ranges ±10 V to ±0.15 V).
 *
 * Flat C interface on top of the crate API: the module record embeds a crate handle record whose
 * channel is the module's slot; commands are exchanged in words (qmb46_protocol.h) and data
 * words are received through the embedded record with QMB_Recv. Results are int: 0 success,
 * negative error whose text QMB46_GetErrorString (or QMB_GetErrorString: one table) gives.
 *
 * Typical use:
 *   QMB46_Init(&m); QMB46_Open(&m, addr, port, crateSerial, slot); QMB46_GetConfig(&m);
 *   QMB46_FindAdcFreqParams(&m, 20000.0, &m.prescaler, &m.divider, NULL);
 *   m.formatCode = 2; m.startMode = 0; m.frameLimit = 0;
 *   m.channelCount = 2; m.channelTable[0] = qmb46_channel_byte(0, 0, 1); ...
 *   QMB46_SetADC(&m); QMB46_Start(&m);
 *   n = QMB_Recv(&m.crate, words, NULL, count, 2500); QMB46_ProcessData(&m, words, volts, &n, 1,
 * 1); QMB46_Stop(&m); QMB46_Close(&m);
 *
 * Thread safety: one record, one thread at a time (the monitor's worker), except that a receive
 * may run while another thread stops or closes the module.
 */
#ifndef QMB46API_H
#define QMB46API_H

#include <stddef.h>
#include <stdint.h>

#include "qmb46_protocol.h"
#include "qmbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QMB46_RECORD_SIZE 512
#define QMB46_REPLY_TIMEOUT_MS 2000 /* one command exchange */

#pragma pack(push, 1)
typedef struct Qmb46Handle {
    int32_t size;         /* 0: sizeof the record (512) */
    QMBHANDLE crate;      /* 4: crate channel of the module; raw words come through it */
    int32_t startMode;    /* 40: 0 = start on QMB46_Start */
    int32_t formatCode;   /* 44: data format, 2 = one word per logical channel */
    int32_t channelCount; /* 48: logical channels, 1-32 */
    uint8_t channelTable[QMB46_MAX_CHANNELS]; /* 52: logical channel bytes (qmb46_channel_byte) */
    uint8_t reserved84[96];                   /* 84 */
    int32_t frameLimit;      /* 180: frames before the module stops itself, 0 = until stopped */
    int32_t divider;         /* 184: ADC clock divider, 0-255 */
    int32_t prescaler;       /* 188: ADC clock prescaler, 1-256 */
    int32_t inputs;          /* 192: inputs of the module (QMB46_GetConfig) */
    uint8_t reserved196[20]; /* 196 */
    char serial[32];         /* 216: module serial text (QMB46_Open), NUL-terminated */
    /* --- library state from here on; programs leave it alone --- */
    int32_t slot;            /* 248: 1-16 while open */
    int32_t opened;          /* 252 */
    int32_t running;         /* 256: acquisition started */
    int32_t configuredCount; /* 260: channel count of the last QMB46_SetADC */
    int32_t nextPosition;    /* 264: table position the next data word must carry */
    uint8_t configuredTable[QMB46_MAX_CHANNELS]; /* 268 */
    uint8_t reserved300[212];                    /* 300 */
} QMB46HANDLE;
#pragma pack(pop)

/* Error codes of the module library (crate API codes pass through unchanged). */
enum {
    QMB46_OK = 0,
    QMB46_E_PARAM = -4601,          /* invalid argument or record */
    QMB46_E_NOT_OPEN = -4602,       /* module is not open */
    QMB46_E_MODULE = -4603,         /* the module reported an error */
    QMB46_E_ANSWER = -4604,         /* answer is not the echo of the command */
    QMB46_E_NO_ANSWER = -4605,      /* no answer from the module in time */
    QMB46_E_BUSY = -4606,           /* module busy (acquisition running) */
    QMB46_E_CONFIG = -4607,         /* configuration refused (channels, format, start mode) */
    QMB46_E_NOT_CONFIGURED = -4608, /* start before a configuration */
    QMB46_E_TAG = -4609,            /* data word out of its place in the channel table */
    QMB46_E_FREQ = -4610,           /* no clock setting gives the requested rate */
    QMB46_E_NOT_QMB46 = -4611,      /* the slot holds no QMB46 */
    QMB46_E_FAULT = -4612           /* the module failed the command */
};

int QMB46_Init(QMB46HANDLE *m);
/* Opens the module in `slot` (1-16) of crate `crateSerial` on the server at address/port and
 * reads its serial text. -10 when another client holds the module: the record is then released. */
int QMB46_Open(QMB46HANDLE *m, uint32_t serverAddress, uint16_t serverPort, const char *crateSerial,
               int slot);
/* Reads the module's identity and number of inputs. */
int QMB46_GetConfig(QMB46HANDLE *m);
/* Stops a running acquisition and closes the channel; safe on a closed record. */
int QMB46_Close(QMB46HANDLE *m);
/* Prescaler (1-256) and divider (0-255) whose clock division is the largest that keeps
 * QMB46_CLOCK_HZ / (prescaler * (divider + 1)) at or above `rate` words per second (ties: the
 * smaller prescaler); qmb46_rate gives the rate it runs at. On failure
 * (rate not above 0, or above the clock) *prescaler is 0 and QMB46_E_FREQ is returned.
 * `result`, when not NULL, gets the rate. */
int QMB46_FindAdcFreqParams(QMB46HANDLE *m, double rate, int32_t *prescaler, int32_t *divider,
                            double *result);
/* Sends prescaler, divider, start mode, format, frame limit and the channel table. */
int QMB46_SetADC(QMB46HANDLE *m);
int QMB46_Start(QMB46HANDLE *m);
/* Stops acquisition; words still buffered or in flight are dropped. */
int QMB46_Stop(QMB46HANDLE *m);
/* Turns data words into values, one per word, channel-interleaved in table order. *count: words
 * in, values out. Every word must carry the table position that follows the previous word's
 * (across calls, from 0 after QMB46_Start); otherwise QMB46_E_TAG with *count = the values
 * converted before it. calibrate: accepted for the callers' sake (the module's codes are
 * calibrated). volts nonzero: volts, else the raw codes. */
int QMB46_ProcessData(QMB46HANDLE *m, const uint32_t *words, double *values, int *count,
                      int calibrate, int volts);
const char *QMB46_GetErrorString(int code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#define QMB46_STATIC_ASSERT static_assert
#else
#define QMB46_STATIC_ASSERT _Static_assert
#endif
QMB46_STATIC_ASSERT(sizeof(QMB46HANDLE) == QMB46_RECORD_SIZE, "QMB46 record is 512 bytes");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, crate) == 4, "crate record at 4");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, startMode) == 40, "start mode at 40");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, formatCode) == 44, "format at 44");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, channelCount) == 48, "channel count at 48");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, channelTable) == 52, "channel table at 52");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, frameLimit) == 180, "frame limit at 180");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, divider) == 184, "divider at 184");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, prescaler) == 188, "prescaler at 188");
QMB46_STATIC_ASSERT(offsetof(QMB46HANDLE, serial) == 216, "serial at 216");

#endif /* QMB46API_H */
