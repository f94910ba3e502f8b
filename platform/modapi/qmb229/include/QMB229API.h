/*
 * QMB229API - module library of the QMB229 (eight strain-gauge / millivolt channels).
 *
 * Flat C interface on top of the crate API: the module record embeds a crate handle record whose
 * channel is the module's slot, and every call talks to the module in command words (the word
 * protocol is in qmb229_protocol.h). Results are int: 0 success, negative error with text from
 * QMB229_GetErrorString (codes above -1000 are the crate API's and keep its texts).
 *
 * Typical use:
 *   QMB229_Init(&m); QMB229_Open(&m, addr, port, serial, slot, "QMB229.bio");
 *   m.size = sizeof m; m.acquisitionMode = 2; m.useFactoryCoeffs = 1; m.reference = 1;
 *   m.channelCount = 2; m.channelTable[0] = QMB229_CreateLChannel(1, 3); ...
 *   QMB229_SetADC(&m); QMB229_Start(&m); QMB229_Recv(&m, words, NULL, 2 * 2 * n, 1000);
 *   QMB229_ProcessData(&m, words, volts, &count, 1); QMB229_Stop(&m); QMB229_Close(&m);
 *
 * Thread safety: one module record may be used from two threads at once only the way the
 * interface test does it (one thread receives with QMB_Recv/QMB229_Recv while another sends
 * commands with QMB_Send); every other call is one serialised exchange on the channel.
 */
#ifndef QMB229API_H
#define QMB229API_H

#include <stddef.h>
#include <stdint.h>

#include "qmbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QMB229_RECORD_SIZE 1220
#define QMB229_DLL_VERSION 0x01000300u /* 1.0.3.0, most significant byte first */
#define QMB229_REPLY_TIMEOUT_MS 2000   /* one command exchange */
#define QMB229_EEPROM_TIMEOUT_MS 5000  /* a whole EEPROM read or write */

#pragma pack(push, 1)
typedef struct Qmb229Handle {
    int32_t size;             /* 0: sizeof the record (1220), written before every configuration */
    QMBHANDLE crate;          /* 4: crate channel of the module; channel (slot) at byte 26 */
    int32_t acquisitionMode;  /* 40: channel mode 0 "4 Channel, Middle Precision",
                                     1 "4 Channel, High Precision", 2 "8 Channel, High Precision" */
    int32_t reserved44;       /* 44: 0 */
    int32_t useFactoryCoeffs; /* 48: nonzero = the module applies its stored coefficients */
    int32_t channelCount;     /* 52: logical channels in use, 1-8 */
    int32_t channelTable[8];  /* 56: logical channel words (QMB229_CreateLChannel[2]) */
    int32_t reference;        /* 88: 0 = 2.5 V, 1 = 5.0 V */
    int32_t ignoreOffset;     /* 92: nonzero = offset codes taken as mid-scale zero */
    /* --- library state from here on; programs leave it alone --- */
    int32_t slot;               /* 96: 1-16 while open */
    int32_t opened;             /* 100 */
    int32_t running;            /* 104: 0 idle, 1 acquisition, 2 interface test */
    int32_t eepromSize;         /* 108: 512 or 4096 */
    int32_t configuredCount;    /* 112: channel count of the last QMB229_SetADC */
    int32_t configuredTable[8]; /* 116: channel table of the last QMB229_SetADC */
    uint32_t testCounter;       /* 148: next expected test data counter */
    int32_t testCounterValid;   /* 152 */
    char firmwareFile[64];      /* 156 */
    int32_t owedAnswers;        /* 220: answers failed exchanges may still bring (0 = in step) */
    uint32_t markerTag;         /* 224: tag of the last step marker sent */
    uint8_t reserved[935];      /* 228 */
    uint8_t moduleType;         /* 1163: 0 "M3", 1 "M1", 2 "M2" (filled by open) */
    char serial[32];            /* 1164: serial text (filled by open) */
    uint8_t reserved2[24];      /* 1196 */
} QMB229HANDLE;
#pragma pack(pop)

/* Error codes of the module library (crate API codes pass through unchanged). */
enum {
    QMB229_OK = 0,
    QMB229_E_PARAM = -2101,          /* invalid argument or record */
    QMB229_E_NOT_OPEN = -2102,       /* module is not open */
    QMB229_E_PARITY = -2103,         /* answer with a parity error */
    QMB229_E_MODULE = -2104,         /* the module answered with an error */
    QMB229_E_ANSWER = -2105,         /* answer is not the echo of the command */
    QMB229_E_NO_ANSWER = -2106,      /* no answer from the module in time */
    QMB229_E_BUSY = -2107,           /* module busy (acquisition running) */
    QMB229_E_ADDRESS = -2108,        /* EEPROM address or size out of range */
    QMB229_E_EEPROM_WRITE = -2109,   /* EEPROM write failed */
    QMB229_E_ACCESS = -2110,         /* wrong service access code */
    QMB229_E_CONFIG = -2111,         /* acquisition configuration does not fit the channel mode */
    QMB229_E_NOT_CONFIGURED = -2112, /* start before a configuration */
    QMB229_E_PAIR = -2113,           /* malformed data word pair */
    QMB229_E_SEQUENCE = -2114,       /* data out of sequence */
    QMB229_E_NOT_RUNNING = -2115,    /* no acquisition running */
    QMB229_E_SERIAL = -2116,         /* serial text empty, too long or with a control character */
    QMB229_E_NOT_QMB229 = -2117      /* the slot holds no QMB229 */
};

int QMB229_Init(QMB229HANDLE *m);
/* Opens the module in `slot` (1-16) of the crate `crateSerial` on the server at address/port and
 * fills moduleType and serial. `firmwareFile` is kept for reference (the module boots itself). */
int QMB229_Open(QMB229HANDLE *m, uint32_t serverAddress, uint16_t serverPort,
                const char *crateSerial, int slot, const char *firmwareFile);
/* Stops a running acquisition and closes the channel. */
int QMB229_Close(QMB229HANDLE *m);
/* 0 when open, negative otherwise. */
int QMB229_IsOpened(QMB229HANDLE *m);
/* Logical channel word for channel 1-8 and range 0-7 (bridge mode 0); negative on bad input.
 * Layout: bits 0-3 channel - 1, bits 4-7 bridge mode, bits 16-19 range + 1. */
int32_t QMB229_CreateLChannel(int channel, int range);
/* The same with a bridge mode 0-6 (ring item 0-3, plus 3 with test unbalance). */
int32_t QMB229_CreateLChannel2(int channel, int range, int bridgeMode);
/* Sends acquisitionMode, useFactoryCoeffs, reference, ignoreOffset and the channel table. */
int QMB229_SetADC(QMB229HANDLE *m);
int QMB229_Start(QMB229HANDLE *m);
/* Stops acquisition or the interface test; words still buffered or in flight are dropped. */
int QMB229_Stop(QMB229HANDLE *m);
/* Receives up to `count` data words (see QMB_Recv); returns the count or a negative code. */
int QMB229_Recv(QMB229HANDLE *m, uint32_t *words, uint32_t *timeMarks, int count, int timeoutMs);
/* Turns complete word pairs into values, one per logical channel per sample set, channel-
 * interleaved in table order. *count: words in, values out (never more than the pairs; an odd last
 * word is not used). flags nonzero: volts, 0: millivolts. A malformed or out-of-order pair gives
 * QMB229_E_PAIR / QMB229_E_SEQUENCE and *count = the values converted before it. */
int QMB229_ProcessData(QMB229HANDLE *m, const uint32_t *words, double *values, int *count,
                       int flags);
/* Interface test data: checks that the test words' counters follow each other (across calls).
 * *count: words in, values (the counters) out. On a break answers QMB229_E_SEQUENCE with
 * *badIndex = index of the first bad word (0 when the first word of the call is bad). */
int QMB229_ProcessDataTest(QMB229HANDLE *m, const uint32_t *words, double *values, int *count,
                           int flags, int *badIndex);
/* Starts the interface test: the module streams test words at `rate` words per millisecond and
 * answers test commands (QMB229_TEST_COMMAND words sent with QMB_Send). */
int QMB229_TestInterfaceStart(QMB229HANDLE *m, int rate);
int QMB229_ReadEeprom(QMB229HANDLE *m, int address, void *buffer, int size);
int QMB229_WriteEeprom(QMB229HANDLE *m, int address, const void *buffer, int size);
/* Stores `serial` (1-16 bytes, no control character) in the module's service memory; accessCode
 * must be 41726. On success the record's serial field holds the new text. */
int QMB229_WriteSerialNumber(QMB229HANDLE *m, const char *serial, uint16_t accessCode);
int QMB229_GetDllVersion(uint32_t *version);
const char *QMB229_GetErrorString(int code);

/* ---- Extension beyond the family interface ---- */

/* Reads and drops the answers a failed exchange may still bring, then the words buffered for
 * the channel, so no late answer is taken for the next command's: first the `owed` answers the
 * exchange did not receive, waiting for them at most `waitMs` (the rest of its time-out), then
 * any others until the channel has been quiet for 100 ms (at most QMB229_REPLY_TIMEOUT_MS).
 * Answers later than that are kept count of in the record: the next operation of the library
 * first sends a step marker and drops every answer ahead of the marker's echo, so it gets its
 * own answers however late the owed ones come, and a lost answer costs no more than that.
 * Every operation of the library does this itself after a failure; a caller that sends raw
 * command words does it after its own. Returns `failure`. */
int QMB229_DropOwedAnswers(QMB229HANDLE *m, int owed, int waitMs, int failure);
/* QMB229_DropOwedAnswers with no answer known to be owed. */
int QMB229_DropStaleAnswers(QMB229HANDLE *m, int failure);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
#define QMB229_STATIC_ASSERT static_assert
#else
#define QMB229_STATIC_ASSERT _Static_assert
#endif
QMB229_STATIC_ASSERT(sizeof(QMB229HANDLE) == QMB229_RECORD_SIZE, "QMB229 record is 1220 bytes");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, crate) == 4, "crate record at 4");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, crate) + offsetof(QMBHANDLE, channel) == 26,
                     "slot at 26");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, acquisitionMode) == 40, "acquisitionMode at 40");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, reserved44) == 44, "field at 44");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, useFactoryCoeffs) == 48, "useFactoryCoeffs at 48");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, channelCount) == 52, "channelCount at 52");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, channelTable) == 56, "channelTable at 56");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, reference) == 88, "reference at 88");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, ignoreOffset) == 92, "field at 92");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, moduleType) == 1163, "moduleType at 1163");
QMB229_STATIC_ASSERT(offsetof(QMB229HANDLE, serial) == 1164, "serial at 1164");

#endif /* QMB229API_H */
