/*
 * QMB136API - module library of the QMB136 (16 DC inputs, resistance on inputs 1-8).
 *
 * Flat C interface on top of the crate API: the module record embeds a crate handle record whose
 * channel is the module's slot; every call is a short exchange of command words with the module
 * (word protocol in qmb136_protocol.h). Results are int: 0 success, negative error with text from
 * QMB136_GetErrorString (or QMB_GetErrorString: one table for the crate API and every library).
 *
 * Typical use:
 *   QMB136_Init(&m); QMB136_Open(&m, addr, port, serial, slot); QMB136_GetConfig(&m);
 *   m.divider = 2; m.channelCount = 2; put QMB136_CreateLChannel(0, 0, 0) and (0, 1, 2) into
 *   m.channelTable (3 bytes each); QMB136_SetADC(&m); QMB136_Calibrate(&m); QMB136_Start(&m);
 *   QMB_Recv(&m.crate, words, NULL, n, timeout); QMB136_ProcessData(&m, words, values, &n, 2, 3);
 *   QMB136_Stop(&m); QMB136_Close(&m);
 *
 * Raw words are received with QMB_Recv on the embedded crate record; a frame is frameLength words
 * (filled by QMB136_SetADC). QMB136_ProcessData keeps a frame cut by a short receive and completes
 * it with the next call.
 *
 * Thread safety: one record is used by one thread at a time.
 */
#ifndef QMB136API_H
#define QMB136API_H

#include <stddef.h>
#include <stdint.h>

#include "qmb136_protocol.h"
#include "qmbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QMB136_RECORD_SIZE 2048
#define QMB136_REPLY_TIMEOUT_MS 2000     /* one command exchange */
#define QMB136_CALIBRATE_TIMEOUT_MS 5000 /* the self-calibration */
#define QMB136_MAX_FRAME_WORDS (QMB136_MAX_ENTRIES + 1)

/* ProcessData flags. */
#define QMB136_PD_VOLTS 0x1       /* voltages in volts (else millivolts) */
#define QMB136_PD_MERGE_PAIRS 0x2 /* one resistance in ohms per forward/reverse pair */

/* ProcessData correction argument. */
#define QMB136_CORR_FACTORY 1 /* the factory coefficients ("Initial Calibration") */
#define QMB136_CORR_SELF 2    /* the last self-calibration ("AutoCalibration") */

#pragma pack(push, 1)
/* Gain and offset per ADC range (factory and self-calibration: reading = gain * volts + offset),
 * or forward and reverse current per resistance range. */
typedef struct Qmb136Coeffs {
    double value[QMB136_COEFFS_PER_SET];
} QMB136COEFFS; /* 48 bytes */

typedef struct Qmb136Handle {
    int32_t size;                                /* 0: QMB136_RECORD_SIZE after QMB136_Init */
    QMBHANDLE crate;                             /* 4: crate channel of the module */
    QMB136COEFFS factory;                        /* 40: factory coefficients (QMB136_GetConfig) */
    uint8_t reserved88[52];                      /* 88 */
    QMB136COEFFS self;                           /* 140: self-calibration (QMB136_Calibrate) */
    uint8_t reserved188[52];                     /* 188 */
    QMB136COEFFS current;                        /* 240: current source (QMB136_GetConfig) */
    uint8_t reserved288[52];                     /* 288 */
    int32_t channelCount;                        /* 340: logical channels in use */
    uint8_t channelTable[QMB136_MAX_ENTRIES][3]; /* 344: QMB136_CreateLChannel values, 3 bytes */
    uint16_t interval;                           /* 728: frames between zero checks (automatic) */
    uint8_t correction;                          /* 730: bit 0 set = factory correction */
    uint8_t config731;                           /* 731: 0 */
    uint8_t config732;                           /* 732: 1 */
    uint8_t reserved733[3];                      /* 733 */
    int32_t divider;                             /* 736: frame divider, rate 8000 / divider */
    int32_t frameLength;                         /* 740: words per frame, filled by QMB136_SetADC */
    /* --- library state from here on; programs leave it alone --- */
    int32_t slot;             /* 744 */
    int32_t opened;           /* 748 */
    int32_t running;          /* 752 */
    int32_t selfCalibrations; /* 756: count the module reported at the last one */
    char serial[32];          /* 760: module serial text */
    int32_t configuredCount;  /* 792: logical channels of the last QMB136_SetADC */
    uint8_t configuredTable[QMB136_MAX_ENTRIES][3]; /* 796 */
    int32_t carryCount;                     /* 1180: words of a frame cut by a short receive */
    uint32_t carry[QMB136_MAX_FRAME_WORDS]; /* 1184 */
    uint8_t reserved1700[348];              /* 1700 */
} QMB136HANDLE;
#pragma pack(pop)

/* Error codes of the module library (crate API codes pass through unchanged). */
enum {
    QMB136_OK = 0,
    QMB136_E_PARAM = -3601,          /* invalid argument or record */
    QMB136_E_NOT_OPEN = -3602,       /* module is not open */
    QMB136_E_MODULE = -3603,         /* the module answered with an error */
    QMB136_E_ANSWER = -3604,         /* answer is not the echo of the command */
    QMB136_E_NO_ANSWER = -3605,      /* no answer from the module in time */
    QMB136_E_BUSY = -3606,           /* acquisition is running */
    QMB136_E_CONFIG = -3607,         /* invalid acquisition configuration */
    QMB136_E_NOT_CONFIGURED = -3608, /* start or calibration before a configuration */
    QMB136_E_FRAME = -3609,          /* malformed frame in the data */
    QMB136_E_NOT_QMB136 = -3610      /* the slot holds no QMB136 */
};

int QMB136_Init(QMB136HANDLE *m);
/* Opens the channel of the module in `slot` (1-16) of the crate `crateSerial` (QMB136_GetConfig
 * then reads what the module holds).
 * A module held by another client answers -10 (module in use); the library then takes the
 * module over with a second open, and when that succeeds the record is open and usable although
 * the result is -10. */
int QMB136_Open(QMB136HANDLE *m, uint32_t serverAddress, uint16_t serverPort,
                const char *crateSerial, int slot);
int QMB136_Close(QMB136HANDLE *m);
/* Reads the serial number, the factory coefficients and the current source into the record. */
int QMB136_GetConfig(QMB136HANDLE *m);
/* Logical channel entry (3 bytes: channel, mode, range) for mode QMB136_MODE_*, channel 0-15
 * (0-7 for the resistance modes) and range 0-2; negative on bad input. */
int32_t QMB136_CreateLChannel(int mode, int channel, int range);
/* Sends correction, interval, divider and the channel table; fills frameLength. */
int QMB136_SetADC(QMB136HANDLE *m);
/* Self-calibration at the configured divider; the result goes to the record's `self` set. */
int QMB136_Calibrate(QMB136HANDLE *m);
int QMB136_Start(QMB136HANDLE *m);
/* Stops the acquisition; words still buffered or in flight are dropped. */
int QMB136_Stop(QMB136HANDLE *m);
/* Turns whole frames into values, frame by frame in table order: one value per DC entry (volts
 * with QMB136_PD_VOLTS, else millivolts) and, with QMB136_PD_MERGE_PAIRS, one resistance in ohms
 * per forward entry followed by the reverse entry of the same channel and range (without it
 * every resistance entry gives its voltage). `correction` selects the coefficients applied
 * (QMB136_CORR_*). *count: words in, values out; `values` has room for *count + frameLength
 * values (a frame kept from the last call may complete). Words before the first frame mark are
 * skipped; a malformed frame answers QMB136_E_FRAME with *count = the values of the frames before
 * it. */
int QMB136_ProcessData(QMB136HANDLE *m, const uint32_t *words, double *values, int *count,
                       int correction, int flags);
/* Values per frame that QMB136_ProcessData gives for the configured table and flags. */
int QMB136_ValuesPerFrame(const QMB136HANDLE *m, int flags);
const char *QMB136_GetErrorString(int code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#define QMB136_STATIC_ASSERT static_assert
#else
#define QMB136_STATIC_ASSERT _Static_assert
#endif
QMB136_STATIC_ASSERT(sizeof(QMB136HANDLE) == QMB136_RECORD_SIZE, "QMB136 record is 2048 bytes");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, crate) == 4, "crate record at 4");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, factory) == 40, "coefficient block at 40");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, self) == 140, "coefficient block at 140");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, current) == 240, "coefficient block at 240");
QMB136_STATIC_ASSERT(sizeof(QMB136COEFFS) == 48, "coefficient blocks are 48 bytes");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, channelCount) == 340, "channel count at 340");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, channelTable) == 344, "channel table at 344");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, interval) == 728, "interval at 728");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, correction) == 730, "correction byte at 730");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, config731) == 731, "byte 731");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, config732) == 732, "byte 732");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, divider) == 736, "divider at 736");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, frameLength) == 740, "frame length at 740");
QMB136_STATIC_ASSERT(offsetof(QMB136HANDLE, serial) == 760, "serial text at 760");

#endif /* QMB136API_H */
