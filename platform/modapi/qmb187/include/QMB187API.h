/*
 * QMB187API - module library of the QMB187 (two channels, 10 MHz or 1 MHz sampling).
 *
 * Flat C interface on top of the crate API: the handle record embeds a crate handle record whose
 * channel is the module's slot; every call talks to the module in the words of qmb187_protocol.h.
 * Results are int: 0 success, negative error with text from QMB187_GetErrorString. The library's
 * own codes are -1..-99; a crate API code c comes back as QMB187_E_CRATE_BASE + c (-1001..-1099)
 * and keeps the crate API's text.
 *
 * Typical use (one frame in start mode 7):
 *   QMB187_Init(&m); QMB187_Open(&m, addr, port, serial, slot);
 *   if (QMB187_FPGAIsLoaded(&m) != 0) QMB187_LoadFPGA(&m, "", progress, ctx);
 *   fill m.config; QMB187_SetADC(&m); QMB187_Start(&m);
 *   QMB187_WaitEvent(&m, &event, 0, 2000);            event 2: a frame starts
 *   n = QMB187_Recv(&m, words, NULL, m.frameWords, 500);   (repeat until the frame is whole)
 *   count = n; QMB187_ProcessData(&m, words, volts, &count, 7, &status, 0);
 *   QMB187_Stop(&m); QMB187_Close(&m);
 *
 * Time-outs: every call returns within its own time-out argument, or within
 * QMB187_REPLY_TIMEOUT_MS per command exchange; a dead server or module is an error, never a hang.
 * Thread safety: a record is used by one thread at a time.
 */
#ifndef QMB187API_H
#define QMB187API_H

#include <stddef.h>
#include <stdint.h>

#include "qmb187_protocol.h"
#include "qmbapi.h"

#ifdef __cplusplus
extern "C" {
#endif

#define QMB187_RECORD_SIZE 512
#define QMB187_CONFIG_SIZE 312
#define QMB187_REPLY_TIMEOUT_MS 2000 /* one command exchange */
#define QMB187_FPGA_TIMEOUT_MS 5000  /* the end of an FPGA load (the module configures itself) */
#define QMB187_FPGA_FILE_MAX (QMB187_FPGA_BLOCK_BYTES * QMB187_FPGA_MAX_BLOCKS)

#pragma pack(push, 1)
/* One channel of the acquisition configuration, 64 bytes. */
typedef struct TQMB187_CHANNEL_CONFIG {
    uint8_t enabled;      /* 0: 1 or 0 */
    uint8_t range;        /* 1: 0 ±10 V, 1 ±5 V, 2 ±2 V, 3 ±1 V, 4 ±0.5 V */
    uint8_t mode;         /* 2: 0 ACDC, 1 AC (DC part removed), 2 own zero (inputs shorted) */
    uint8_t reserved[61]; /* 3 */
} TQMB187_CHANNEL_CONFIG;

/* Acquisition configuration, 312 bytes little-endian. */
typedef struct TQMB187_CONFIG {
    TQMB187_CHANNEL_CONFIG channel[2]; /* 0x00, 0x40 */
    uint32_t frameSize;                /* 0x80: samples per channel in one frame */
    uint32_t reserved84;               /* 0x84: 0 */
    uint8_t startMode;                 /* 0x88: 7 SOF event per frame, 8 no frames, 0 software */
    uint8_t dataFormat;                /* 0x89: 1 (24-bit codes with channel and frame marks) */
    uint16_t divider;                  /* 0x8A: 10 MHz / (divider + 1): 0 or 9 */
    uint32_t reserved8C;               /* 0x8C: 0 */
    uint32_t burstLog2;                /* 0x90: 9 */
    uint32_t frameBuffers;             /* 0x94: 2 */
    uint8_t reserved98[160];           /* 0x98..0x137 */
} TQMB187_CONFIG;

/* Frame status of QMB187_ProcessData; byte 0 is 2 when the frame's data are invalid. */
typedef struct TQMB187_FRAME_STATUS {
    uint8_t status; /* 0 good, 2 invalid */
    uint8_t frames; /* frame counters seen in the words (bit per counter value 0..3) */
    uint16_t reserved;
} TQMB187_FRAME_STATUS;

/* Handle record, QMB187_RECORD_SIZE bytes; the offsets below are a contract with the programs. */
typedef struct Qmb187Handle {
    int32_t size;           /* 0: QMB187_RECORD_SIZE after QMB187_Init */
    QMBHANDLE crate;        /* 4: crate channel of the module (36 bytes) */
    int32_t opened;         /* 40: nonzero while open */
    TQMB187_CONFIG config;  /* 44: configuration that QMB187_SetADC transmits */
    uint8_t running;        /* 356: nonzero while acquisition runs */
    uint8_t configured;     /* 357: nonzero after an accepted configuration */
    uint8_t reserved358[2]; /* 358 */
    uint32_t frameWords;    /* 360: words in one frame (valid after QMB187_SetADC) */
    double frequency;       /* 364: sampling frequency in Hz (valid after QMB187_SetADC) */
    uint32_t slot;          /* 372 */
    uint32_t appliedRanges; /* 376: ranges of the applied configuration (ch1 | ch2 << 4) */
    double zeroOffset[2];   /* 380: zero offset of each channel in V, subtracted by ProcessData */
    uint8_t appliedEnabled[2]; /* 396: channels enabled in the applied configuration */
    uint8_t reserved398[22];   /* 398 */
    char serial[16];           /* 420: serial text, NUL-terminated unless all 16 bytes are used */
    uint16_t fpgaVersion;      /* 436: 0 while the FPGA is not loaded */
    uint8_t pldVersion;        /* 438 */
    uint8_t reserved439[73];   /* 439 */
} QMB187HANDLE;
#pragma pack(pop)

/* Error codes of the module library. */
enum {
    QMB187_OK = 0,
    QMB187_E_PARAM = -1,           /* invalid argument or handle record */
    QMB187_E_NOT_OPEN = -2,        /* module is not open */
    QMB187_E_NO_ANSWER = -3,       /* no answer from the module in time */
    QMB187_E_ANSWER = -4,          /* unexpected answer from the module */
    QMB187_E_CONFIG = -5,          /* acquisition configuration refused */
    QMB187_E_NO_FPGA = -6,         /* the module's FPGA is not loaded */
    QMB187_E_FPGA_FILE = -7,       /* FPGA image file missing, unreadable or invalid */
    QMB187_E_INVALID_FRAME = -8,   /* frame marked invalid by the module */
    QMB187_E_FPGA_LOAD = -9,       /* the module refused the FPGA image */
    QMB187_E_BUSY = -10,           /* acquisition running */
    QMB187_E_NOT_RUNNING = -11,    /* acquisition not running */
    QMB187_E_MODULE = -12,         /* the module reported a failure */
    QMB187_E_NOT_QMB187 = -13,     /* the slot holds no QMB187 */
    QMB187_E_DATA = -14,           /* malformed data word */
    QMB187_E_NOT_CONFIGURED = -15, /* start before an accepted configuration */
    QMB187_E_UNSUPPORTED = -18,    /* operation not supported */
    QMB187_E_NO_SOF = -45,         /* no start of frame within the time-out */
    QMB187_E_CRATE_BASE = -1000    /* + a crate API code */
};

/* ProcessData flags. */
#define QMB187_PROC_VOLTS 1u /* values in volts (else raw codes) */
#define QMB187_PROC_ZERO 2u  /* subtract the record's zero offset of each channel */
#define QMB187_PROC_CHECK 4u /* report invalid frames in the status */

/* FPGA load progress: (context, block index, bytes done, bytes in all). Called once with
 * block 0 and 0 bytes done when the load starts, then after every block sent. */
typedef void (*QMB187_PROGRESS)(void *context, int block, int done, int size);

int QMB187_Init(QMB187HANDLE *m);
/* Opens the module in `slot` (1-16) of the crate `crateSerial`; fills serial, PLD version and,
 * when the FPGA is loaded, its version. A record still open, also one whose connection was lost,
 * is closed first. */
int QMB187_Open(QMB187HANDLE *m, uint32_t serverAddress, uint16_t serverPort,
                const char *crateSerial, int slot);
/* Stops a running acquisition and closes the channel; safe on a record that is not open. */
int QMB187_Close(QMB187HANDLE *m);
/* 0 while open, QMB187_E_NOT_OPEN otherwise. */
int QMB187_IsOpened(QMB187HANDLE *m);
/* 0 when the FPGA is loaded, 1 when not, negative on failure. */
int QMB187_FPGAIsLoaded(QMB187HANDLE *m);
/* Loads the FPGA from `fileName`, or from the built-in image when it is NULL or empty, calling
 * `progress` (may be NULL) at the start and after every block. Fills fpgaVersion. */
int QMB187_LoadFPGA(QMB187HANDLE *m, const char *fileName, QMB187_PROGRESS progress, void *context);
/* Transmits the record's configuration; on success frequency and frameWords are valid. */
int QMB187_SetADC(QMB187HANDLE *m);
int QMB187_Start(QMB187HANDLE *m);
/* Stops acquisition; words still buffered are dropped. */
int QMB187_Stop(QMB187HANDLE *m);
/* Software start of one frame (start mode 0). */
int QMB187_FrameStart(QMB187HANDLE *m);
/* Waits up to timeoutMs for an event word; *event := its code, or 0 after a time-out (which is a
 * success). Data words before the event are dropped. `flags` must be 0. */
int QMB187_WaitEvent(QMB187HANDLE *m, uint32_t *event, int flags, int timeoutMs);
/* Receives up to `count` sample words within timeoutMs; returns how many (0 or more) or a
 * negative code. Answers and events among them are left out. `timeMarks` must be NULL. */
int QMB187_Recv(QMB187HANDLE *m, uint32_t *words, uint32_t *timeMarks, int count, int timeoutMs);
/* Converts sample words into values, exactly one per word, in the words' order. *count: words in,
 * values out. flags: QMB187_PROC_*. status (may be NULL): byte 0 is 2 when a word is marked
 * invalid or the words come from more than one frame. `reserved` must be 0. A word that is not a
 * sample gives QMB187_E_DATA. */
int QMB187_ProcessData(QMB187HANDLE *m, const uint32_t *words, double *values, int *count,
                       uint32_t flags, TQMB187_FRAME_STATUS *status, int reserved);
/* Measures the zero offset of each channel for the ranges in the record's configuration and
 * leaves it in zeroOffset (volts). Not while acquisition runs. `flags` must be 0. */
int QMB187_MeasAdcZeroOffset(QMB187HANDLE *m, int flags);
/* Static text of a code, valid for the whole process. */
const char *QMB187_GetErrorString(int code);

#ifdef __cplusplus
} /* extern "C" */
static_assert(sizeof(TQMB187_CHANNEL_CONFIG) == 64, "channel configuration is 64 bytes");
static_assert(sizeof(TQMB187_CONFIG) == QMB187_CONFIG_SIZE, "configuration is 312 bytes");
static_assert(offsetof(TQMB187_CONFIG, frameSize) == 0x80, "frame size at 0x80");
static_assert(offsetof(TQMB187_CONFIG, startMode) == 0x88, "start mode at 0x88");
static_assert(offsetof(TQMB187_CONFIG, dataFormat) == 0x89, "data format at 0x89");
static_assert(offsetof(TQMB187_CONFIG, divider) == 0x8A, "divider at 0x8A");
static_assert(offsetof(TQMB187_CONFIG, burstLog2) == 0x90, "word 0x90");
static_assert(offsetof(TQMB187_CONFIG, frameBuffers) == 0x94, "word 0x94");
static_assert(sizeof(TQMB187_FRAME_STATUS) == 4, "frame status is 4 bytes");
static_assert(sizeof(QMB187HANDLE) == QMB187_RECORD_SIZE, "handle record is 512 bytes");
static_assert(offsetof(QMB187HANDLE, crate) == 4, "crate channel at 4");
static_assert(offsetof(QMB187HANDLE, config) == 44, "configuration at 44");
static_assert(offsetof(QMB187HANDLE, running) == 356, "run byte at 356");
static_assert(offsetof(QMB187HANDLE, frameWords) == 360, "frame words at 360");
static_assert(offsetof(QMB187HANDLE, frequency) == 364, "frequency at 364");
static_assert(offsetof(QMB187HANDLE, zeroOffset) == 380, "zero offsets at 380");
static_assert(offsetof(QMB187HANDLE, serial) == 420, "serial at 420");
static_assert(offsetof(QMB187HANDLE, fpgaVersion) == 436, "FPGA version at 436");
static_assert(offsetof(QMB187HANDLE, pldVersion) == 438, "PLD version at 438");
#endif

#endif /* QMB187API_H */
