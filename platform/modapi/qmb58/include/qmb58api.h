/*
 * qmb58api - module library of the QMB58 (four channels with differential and ICP-sensor inputs,
 * two ranges, sixteen sampling rates, 20-bit and 24-bit data).
 *
 * Flat C interface on top of the crate API: the handle record embeds a crate handle record whose
 * channel is the module's slot, and every call talks to the module in command words (the word
 * protocol is in qmb58_protocol.h). Results are int: 0 success, negative error with text from
 * QMB58_GetErrorString. Codes from -1 to -18 other than -2 are the crate API's and keep its texts;
 * -2 is this library's "invalid argument" (a crate handle that is not open is reported as
 * QMB58_E_NOT_OPEN instead).
 *
 * Typical use:
 *   QMB58_Init(&m); QMB58_Open(&m, addr, port, serial, slot); QMB58_GetConfig(&m);
 *   m.freqCode = 3; m.dataFormat = 0; m.ch[0].enabled = 1; m.ch[0].rangeCode = 1; ...
 *   QMB58_SetADC(&m); QMB58_Start(&m); n = QMB58_Recv(&m, words, NULL, want, 500);
 *   count = n; QMB58_ProcessData(&m, words, volts, &count, 7, marks); QMB58_Stop(&m);
 *   QMB58_Close(&m);
 *
 * A record is used by one thread at a time; QMB58_ProcessData touches no connection and may run
 * on a copy of the record.
 */
#ifndef QMB58API_H
#define QMB58API_H

#include <stddef.h>
#include <stdint.h>

#include "qmbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QMB58_RECORD_SIZE 320
#define QMB58_REPLY_TIMEOUT_MS 2000 /* one command exchange */

/* QMB58_ProcessData flags. */
#define QMB58_PD_VOLTS 0x1u /* values in volts (else raw codes) */
#define QMB58_PD_CHECK 0x2u /* check that the words follow the enabled channels in order */
#define QMB58_PD_MARKS 0x4u /* fill the mark array: non-zero for an overloaded sample */

#pragma pack(push, 1)
/* Channel record, 32 bytes; programs write the first 16. */
typedef struct Qmb58Channel {
    int32_t enabled;      /* +0: 1 or 0 */
    uint8_t rangeCode;    /* +4: 1 = ±10 V (±5 V ICP), 0 = ±2 V (±1 V ICP) */
    uint8_t reserved5[3]; /* +5 */
    int32_t acCoupling;   /* +8: 1 = DC component cut off */
    int32_t icpMode; /* +12: 1 = ICP sensor input (with test modes: ICP test), 0 = differential (own
                        zero) */
    /* --- library state --- */
    int32_t configuredEnabled; /* +16: as sent by the last QMB58_SetADC */
    uint8_t configuredRange;   /* +20 */
    uint8_t reserved21[3];     /* +21 */
    int32_t configuredIcp;     /* +24 */
    int32_t reserved28;        /* +28 */
} QMB58CHANNEL;

typedef struct Qmb58Handle {
    int32_t size;          /* 0: sizeof the record (320) */
    QMBHANDLE crate;       /* 4: crate channel of the module */
    int32_t running;       /* 40: non-zero while acquisition runs (set by the library) */
    uint8_t freqCode;      /* 44: frequency code 0-15 */
    uint8_t reserved45[3]; /* 45 */
    double adcRate;        /* 48: samples per second per channel of the configured frequency code */
    uint8_t dataFormat;    /* 56: 0 = 20 bit, 1 = 24 bit */
    uint8_t currentSource; /* 57: 1 = 10 mA, 0 = 2.86 mA */
    uint8_t reserved58[2]; /* 58 */
    int32_t testModes;     /* 60: 1 on, 0 off */
    /* --- library state --- */
    int32_t slot;             /* 64: 1-16 while open */
    int32_t opened;           /* 68 */
    int32_t configured;       /* 72: a QMB58_SetADC succeeded since the open */
    uint8_t configuredFormat; /* 76 */
    uint8_t reserved77[51];   /* 77 */
    QMB58CHANNEL ch[4];       /* 128 */
    uint8_t reserved256[8];   /* 256 */
    char serial[16];          /* 264: NUL-terminated serial text (filled by QMB58_GetConfig) */
    uint8_t firmwareVersion;  /* 280 */
    uint8_t reserved281[3];   /* 281 */
    int32_t modification;     /* 284: non-zero for the second modification (ICP inputs) */
    uint8_t reserved288[32];  /* 288 */
} QMB58HANDLE;
#pragma pack(pop)

/* Error codes of the module library. */
enum {
    QMB58_OK = 0,
    QMB58_E_PARAM = -2,             /* invalid argument, record or configuration size */
    QMB58_E_UNSUPPORTED = -18,      /* operation not supported (the crate API's code and text) */
    QMB58_E_NOT_OPEN = -5801,       /* module is not open */
    QMB58_E_NOT_QMB58 = -5802,      /* the slot holds no QMB58 module */
    QMB58_E_NO_ANSWER = -5803,      /* no answer from the module in time */
    QMB58_E_ANSWER = -5804,         /* answer is not the echo of the command */
    QMB58_E_MODULE = -5805,         /* the module reported an error */
    QMB58_E_BUSY = -5806,           /* acquisition is running */
    QMB58_E_CONFIG = -5807,         /* configuration field out of range */
    QMB58_E_CHANNEL_LIMIT = -5808,  /* more channels than the 24-bit format allows at this rate */
    QMB58_E_NO_ICP = -5809,         /* ICP input on a first-modification module */
    QMB58_E_NO_CHANNEL = -5810,     /* no channel enabled */
    QMB58_E_NOT_CONFIGURED = -5811, /* start or processing before a configuration */
    QMB58_E_REFUSED = -5812,        /* the module refused the configuration */
    QMB58_E_DATA = -5813,           /* malformed data word */
    QMB58_E_SEQUENCE = -5814        /* data words out of channel order */
};

/* Prepares the record (closes it first when it is open). */
int QMB58_Init(QMB58HANDLE *m);
/* Opens the module in `slot` (1-16) of the crate `crateSerial` on the server at address/port. */
int QMB58_Open(QMB58HANDLE *m, uint32_t serverAddress, uint16_t serverPort, const char *crateSerial,
               int slot);
/* Reads the module's description: serial, firmware version, modification flag. */
int QMB58_GetConfig(QMB58HANDLE *m);
/* 0 while open, negative otherwise. */
int QMB58_IsOpened(QMB58HANDLE *m);
/* Stops a running acquisition and closes the channel. */
int QMB58_Close(QMB58HANDLE *m);
/* Sends freqCode, dataFormat, currentSource, testModes and the channel records; on success sets
 * adcRate for the frequency code. Nothing changes in the record's configured state on failure. */
int QMB58_SetADC(QMB58HANDLE *m);
int QMB58_Start(QMB58HANDLE *m);
/* Stops acquisition; words still buffered or in flight are dropped. */
int QMB58_Stop(QMB58HANDLE *m);
/* Receives up to `count` data words (see QMB_Recv); returns the count (0 allowed) or a negative
 * code. */
int QMB58_Recv(QMB58HANDLE *m, uint32_t *words, uint32_t *timeMarks, int count, int timeoutMs);
/* Turns data words of whole sample sets, starting at a set's first word, into values (enabled
 * channels interleaved in ascending order, as the words came) by the last QMB58_SetADC.
 * *count: words in, samples out. marks (with QMB58_PD_MARKS) gets one entry per sample: non-zero
 * when the sample is overloaded. A malformed word gives QMB58_E_DATA, a word of the wrong channel
 * QMB58_E_SEQUENCE (with QMB58_PD_CHECK); *count is then the samples converted before it. */
int QMB58_ProcessData(const QMB58HANDLE *m, const uint32_t *words, double *values, int *count,
                      unsigned flags, uint32_t *marks);
const char *QMB58_GetErrorString(int code);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#define QMB58_STATIC_ASSERT static_assert
#else
#define QMB58_STATIC_ASSERT _Static_assert
#endif
QMB58_STATIC_ASSERT(sizeof(QMB58CHANNEL) == 32, "channel record is 32 bytes");
QMB58_STATIC_ASSERT(offsetof(QMB58CHANNEL, rangeCode) == 4, "range code at +4");
QMB58_STATIC_ASSERT(offsetof(QMB58CHANNEL, acCoupling) == 8, "AC coupling at +8");
QMB58_STATIC_ASSERT(offsetof(QMB58CHANNEL, icpMode) == 12, "ICP mode at +12");
QMB58_STATIC_ASSERT(sizeof(QMB58HANDLE) == QMB58_RECORD_SIZE, "QMB58 record is 320 bytes");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, crate) == 4, "crate record at 4");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, running) == 40, "run flag at 40");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, freqCode) == 44, "frequency code at 44");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, adcRate) == 48, "ADC rate at 48");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, dataFormat) == 56, "data format at 56");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, currentSource) == 57, "current source at 57");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, testModes) == 60, "test modes at 60");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, ch) == 128, "channel records at 128");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, serial) == 264, "serial at 264");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, firmwareVersion) == 280, "firmware version at 280");
QMB58_STATIC_ASSERT(offsetof(QMB58HANDLE, modification) == 284, "modification flag at 284");

#endif /* QMB58API_H */
