/*
 * qmbapi - crate client library of the QMB family.
 *
 * Every program reaches crates and module words only through these calls. The library is a TCP
 * client of the crate server `qmbd` on the loopback interface. Each open handle owns one
 * connection and one background reader; data words the server pushes on a module channel are
 * buffered, so QMB_Recv of a sample set that has already arrived costs no round trip.
 *
 * Contract common to all calls:
 *  - Results are int: 0 (or a count) on success, a negative QMB_E_* code on failure;
 *    QMB_GetErrorString(code) gives its text.
 *  - Every call returns within its time-out: the calls without a time-out argument use
 *    QMB_CONTROL_TIMEOUT_MS; a dead or absent server gives a negative code, never a hang.
 *  - Handles are plain records owned by the caller. QMB_Init must run before QMB_Open; a record
 *    that is open must be closed with QMB_Close before it is initialised again (QMB_Init on an
 *    open record closes it first, so a reused record never leaks its connection).
 *  - Thread safety: different handles are independent. On one open handle, QMB_Send calls are
 *    serialised among themselves and QMB_Recv calls among themselves; one thread may send while
 *    another receives (full duplex). QMB_Exchange serialises a whole request/reply exchange
 *    against other exchanges, sends and receives on the same handle.
 *
 * Server address: QMB_Init fills in 127.0.0.1 and QMB_DEFAULT_PORT; the environment variable
 * QMBD_ADDRESS ("host:port", host a dotted IPv4 address or "localhost") overrides both.
 */
#ifndef QMBAPI_H
#define QMBAPI_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define QMB_DEFAULT_PORT 7425
#define QMB_ADDRESS_ENV "QMBD_ADDRESS"
#define QMB_CONTROL_SERIAL "#SERVER_CONTROL"
#define QMB_CONTROL_TIMEOUT_MS 3000 /* open and queries */
#define QMB_CLOSE_TIMEOUT_MS 1000   /* release of a module channel on close */
#define QMB_MAX_CRATES 16
#define QMB_SERIAL_SIZE 16
#define QMB_SLOTS 16
#define QMB_DESCR_SIZE 280
#define QMB_HANDLE_MAGIC 0x51484E44u /* "QHND": set by QMB_Init */

/* Flags word of the handle record (bits). */
#define QMB_FLAG_OVERFLOW 0x1u /* words were lost because a receive buffer overflowed */

#pragma pack(push, 1)
/*
 * Crate handle record, 36 bytes. Programs write crateSerial (empty or "#SERVER_CONTROL" = the
 * server's control connection) and channel (0 = control channel of the server or crate, 1-16 = the
 * module in that slot) before QMB_Open, and read serverAddress/serverPort to open a module.
 * Module API records embed one at their byte 4.
 */
typedef struct QmbHandle {
    uint32_t serverAddress;            /* 0: IPv4 address, host byte order (0x7F000001) */
    uint16_t serverPort;               /* 4 */
    char crateSerial[QMB_SERIAL_SIZE]; /* 6: NUL-terminated unless all 16 bytes are used */
    uint16_t channel;                  /* 22 */
    int32_t connection;                /* 24: library's connection id, 0 = not open */
    uint32_t flags;                    /* 28: QMB_FLAG_* */
    uint32_t magic;                    /* 32: QMB_HANDLE_MAGIC after QMB_Init */
} QMBHANDLE;

/* Crate info record of QMB_GetCrateInfo. */
typedef struct QmbCrateInfo {
    uint8_t crateType;            /* 0: crate type code (10 "QMB-R3/16", 41 "QMB-W7", ...) */
    uint8_t slotCount;            /* 1 */
    uint16_t reserved0;           /* 2 */
    uint32_t firmwareVersion;     /* 4: a.b.c.d packed a<<24|b<<16|c<<8|d, 0 = unknown */
    char serial[QMB_SERIAL_SIZE]; /* 8 */
    uint8_t reserved1[40];        /* 24 */
} QMBCRATEINFO;                   /* 64 bytes */

/* Crate description record of QMB_GetCrateDescr (QMB_DESCR_SIZE bytes). */
typedef struct QmbCrateDescr {
    uint8_t crateType;             /* 0 */
    uint8_t slotCount;             /* 1 */
    uint16_t moduleCount;          /* 2: occupied slots */
    char typeName[48];             /* 4: "QMB-R3/16", "QMB-W7", ... */
    char firmware[32];             /* 52: firmware version text, "1.0.4.0" */
    char serial[QMB_SERIAL_SIZE];  /* 84 */
    uint16_t moduleIds[QMB_SLOTS]; /* 100: module-type id per slot index */
    uint8_t reserved[148];         /* 132 */
} QMBCRATEDESCR;
#pragma pack(pop)

/* Error codes (QMB_GetErrorString gives the texts). */
enum {
    QMB_OK = 0,
    QMB_E_PARAM = -1,        /* invalid argument or uninitialised record */
    QMB_E_NOT_OPEN = -2,     /* handle is not open */
    QMB_E_CONNECT = -3,      /* crate server not reachable */
    QMB_E_TIMEOUT = -4,      /* crate server did not answer in time */
    QMB_E_DISCONNECTED = -5, /* connection to the crate server lost */
    QMB_E_PROTOCOL = -6,     /* malformed answer from the crate server */
    QMB_E_NO_CRATE = -7,     /* no crate with this serial */
    QMB_E_NO_MODULE = -8,    /* no module in this slot */
    QMB_E_ALREADY_OPEN = -9, /* handle is already open */
    QMB_E_IN_USE = -10,      /* module in use */
    QMB_E_NOT_CONTROL = -11, /* the call needs a control connection (channel 0) */
    QMB_E_OVERFLOW = -12,    /* receive buffer overflow, words were lost */
    QMB_E_SERVER = -13,      /* the crate server reported a failure */
    QMB_E_NO_MEMORY = -14,   /* out of memory */
    QMB_E_ADDRESS = -15,     /* QMBD_ADDRESS is not "host:port" */
    QMB_E_BUFFER = -16,      /* caller's buffer too small */
    QMB_E_CHANNEL = -17,     /* the call needs a module channel (1-16) */
    QMB_E_UNSUPPORTED = -18, /* operation not supported */
    QMB_E_NOT_CRATE = -19,   /* the call needs a crate connection */
    QMB_E_SERVER_FULL = -20  /* crate server full: each of its connections holds a module */
};

/* Module API codes lie below this value; the crate API's own codes above it. */
#define QMB_MODULE_CODES_BELOW (-1000)

/* Record defaults: address and port (QMBD_ADDRESS or the built-in ones), empty serial, channel 0.
 */
int QMB_Init(QMBHANDLE *h);
/* Connects and opens what crateSerial and the channel name:
 *  - serial left empty (as QMB_Init leaves it), channel 0: a connection that answers the control
 *    queries and the crate queries of the server's first crate;
 *  - "#SERVER_CONTROL", channel 0: the control queries only (crate queries: QMB_E_NOT_CRATE);
 *  - a crate serial, channel 0: the crate's queries. -10 means opened but shared with another
 *    client: the connection stays open and usable (close it as any other);
 *  - a crate serial, channel 1-16: the module in that slot. -10 when the module channel is open
 *    elsewhere; the record then answers -10 to every call until closed.
 * -9 when the record is open; -20 when the server has no place for another connection (each of
 * its connections holds a module channel); a record whose open was refused or whose connection
 * was lost is released and opened anew. */
int QMB_Open(QMBHANDLE *h);
/* Closes the connection; buffered words are dropped. Safe on a record that is not open. A module
 * channel is free for the next open when this returns (waits up to QMB_CLOSE_TIMEOUT_MS for the
 * server to confirm). */
int QMB_Close(QMBHANDLE *h);
/* 0 when open, QMB_E_NOT_OPEN otherwise. */
int QMB_IsOpened(QMBHANDLE *h);
/* Control connection: up to 16 NUL-terminated serials; unused entries start with 0. */
int QMB_GetCrates(QMBHANDLE *h, char crates[QMB_MAX_CRATES][QMB_SERIAL_SIZE]);
/* Top byte of *version = server generation (0 invalid, 1 old server, 2 and above current). */
int QMB_GetServerVersion(QMBHANDLE *h, uint32_t *version);
/* Crate connection: module-type id per slot index 0-15 (0 and 0xFFFF = empty). A connection
 * opened with the empty serial answers for the server's first crate. */
int QMB_GetCrateModules(QMBHANDLE *h, uint16_t ids[QMB_SLOTS]);
/* Crate connection: info record; first byte = crate type code. */
int QMB_GetCrateInfo(QMBHANDLE *h, QMBCRATEINFO *info);
/* Description of the crate `serial` (NULL or empty: the handle's crate) into `descr`, `size`
 * bytes (at most QMB_DESCR_SIZE are written). `what` must be 1 (the crate description). */
int QMB_GetCrateDescr(QMBHANDLE *h, int what, const char *serial, void *descr, int size);
/* Module channel: sends `count` words; returns the number sent or a negative code. */
int QMB_Send(QMBHANDLE *h, const uint32_t *words, int count, int timeoutMs);
/* Module channel: waits up to timeoutMs for `count` words and returns how many arrived (may be
 * short, 0 on a plain time-out with nothing buffered). timeMarks, when not NULL, gets one mark per
 * word: the server's microsecond clock (low 32 bits) when the word was queued. A time-out of 0
 * returns what is buffered. When the server reports lost words, QMB_FLAG_OVERFLOW is set in the
 * record's flags word (the caller clears it) and the words that did arrive are still returned.
 * The server may mark a point in the stream where a receive returns short or with QMB_E_SERVER
 * (its fault switches for tests). */
int QMB_Recv(QMBHANDLE *h, uint32_t *words, uint32_t *timeMarks, int count, int timeoutMs);
/* Static text of a code, valid for the whole process: the crate API's codes and those of every
 * module library loaded in the process (one table serves them all). */
const char *QMB_GetErrorString(int code);

/* A row of the error table. */
typedef struct QmbErrorText {
    int code;
    const char *text; /* static */
} QMBERRORTEXT;
/* Adds a module library's codes (each below QMB_MODULE_CODES_BELOW) and static texts to the
 * table; module libraries call it once as they are loaded. Registering the same rows again is
 * harmless; a code already taken with another text is refused with QMB_E_PARAM (nothing is
 * added). Thread-safe. */
int QMB_RegisterErrorTexts(const QMBERRORTEXT *table, int count);

/* ---- Extensions beyond the family interface ---- */

/* One request/reply exchange on a module channel that no other send, receive or exchange on
 * the handle can interleave with: sends `sendCount` words, then receives up to `recvCount` words
 * within timeoutMs overall. Returns the number of words received, or a negative code. */
int QMB_Exchange(QMBHANDLE *h, const uint32_t *sendWords, int sendCount, uint32_t *recvWords,
                 int recvCount, int timeoutMs);
/* QMB_Exchange that keeps only the received words w with (w & mask) == value (the others are
 * read and dropped): for command answers that arrive among data words. */
int QMB_ExchangeMatching(QMBHANDLE *h, const uint32_t *sendWords, int sendCount,
                         uint32_t *recvWords, int recvCount, uint32_t mask, uint32_t value,
                         int timeoutMs);
/* QMB_Recv with the same filter (no time marks). */
int QMB_RecvMatching(QMBHANDLE *h, uint32_t *words, int count, uint32_t mask, uint32_t value,
                     int timeoutMs);
/* Drops the words buffered on the client side for this handle; returns how many were dropped. */
int QMB_Purge(QMBHANDLE *h);
/* Number of words buffered on the client side, or a negative code. */
int QMB_Available(QMBHANDLE *h);
/* Control connection: one text command of the server's admin interface (fault switches, probe,
 * source voltage; see qmbd's README). The reply text goes to `reply` (NUL-terminated, may be
 * NULL). Returns 0 when the server accepted the command; a command longer than 64 KiB is refused
 * with QMB_E_PARAM without being sent. */
int QMB_AdminCommand(QMBHANDLE *h, const char *command, char *reply, int replySize);

#ifdef __cplusplus
} /* extern "C" */
#endif

#ifdef __cplusplus
static_assert(sizeof(QMBHANDLE) == 36, "crate handle record is 36 bytes");
static_assert(offsetof(QMBHANDLE, serverAddress) == 0, "server address at 0");
static_assert(offsetof(QMBHANDLE, serverPort) == 4, "server port at 4");
static_assert(offsetof(QMBHANDLE, crateSerial) == 6, "crate serial at 6");
static_assert(offsetof(QMBHANDLE, channel) == 22, "channel at 22");
static_assert(offsetof(QMBHANDLE, flags) == 28, "flags at 28");
static_assert(sizeof(QMBCRATEINFO) == 64, "crate info record is 64 bytes");
static_assert(sizeof(QMBCRATEDESCR) == QMB_DESCR_SIZE, "crate description is 280 bytes");
static_assert(offsetof(QMBCRATEDESCR, typeName) == 4, "type name at 4");
static_assert(offsetof(QMBCRATEDESCR, firmware) == 52, "firmware text at 52");
#else
_Static_assert(sizeof(QMBHANDLE) == 36, "crate handle record is 36 bytes");
_Static_assert(offsetof(QMBHANDLE, crateSerial) == 6, "crate serial at 6");
_Static_assert(offsetof(QMBHANDLE, channel) == 22, "channel at 22");
_Static_assert(sizeof(QMBCRATEDESCR) == QMB_DESCR_SIZE, "crate description is 280 bytes");
_Static_assert(offsetof(QMBCRATEDESCR, firmware) == 52, "firmware text at 52");
#endif

#endif /* QMBAPI_H */
