/*
 * GS08API: driver library of the GS-08 calibrator (fast and slow DAC sources, voltmeter,
 * ammeter, plug-in modules) on a serial port.
 *
 * Flat C interface. Every function takes the caller-owned context first (except the message
 * query, the line fit and the serial-number pack/unpack helpers), returns 0 on success and -1 on
 * failure (measurements may return the progress callback's nonzero answer; value conversions
 * return a double), and leaves a status text (UTF-8) that GS08GetAPIMessage() returns.
 *
 * Threads: the library has no threads; its one lock guards the list of ports it opened. One
 * context must be used by one thread at a time. The last message is library-wide (last writer
 * wins); a formatted message stays readable until 31 further formatted messages have been
 * published, so copy it if you keep it.
 *
 * Ports: GS08Open(ctx, n) opens the device named by the environment variable GS08_PORT<n>
 * (e.g. GS08_PORT3=/dev/pts/7) or, when it is not set, /dev/ttyS<n-1>. GS08Close closes only the
 * port that GS08Open opened for this same context (at this address): a context never opened (even
 * one zero-filled, handle 0) or a copy of an open one closes nothing but marks itself closed.
 */
#ifndef GS08API_H
#define GS08API_H

#include <stddef.h>
#include <stdint.h>

#if defined(GS08API_BUILDING)
#define GS08API_EXPORT __attribute__((visibility("default")))
#else
#define GS08API_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Records (packed, little-endian; the byte layout is a contract with callers) -------- */
#pragma pack(push, 1)

/* Configuration image as the instrument reads and writes it whole (39 bytes). */
typedef struct GS08Config {
    uint16_t fdacPoints;        /* fast DAC waveform length, 1..32768 */
    uint16_t fdacStep;          /* fast DAC step per clock, 0..32768 */
    uint8_t fdacClock;          /* 0..5; 0..4 index _RAM_FREQ */
    uint8_t fdacRange;          /* 0..8, index into _FDAC_RANGE; 8 = off */
    uint8_t fdacFilter;         /* 0..3; 0 selects fast DAC coefficient set 0, others set 1 */
    uint16_t fdacCodeA;         /* level A code, offset binary (32768 = 0) */
    uint16_t fdacCodeB;         /* level B code */
    uint8_t sdacRange;          /* 0..3, index into _SDAC_RANGE; 3 = off */
    uint16_t sdacCode;          /* slow DAC code, offset binary */
    uint8_t uadcRange;          /* 0..4, index into _UADC_RANGE_FULL */
    uint16_t uadcRate;          /* 19..4000 */
    uint8_t uadcInput;          /* 0..13; 1 = behind the external divider */
    uint8_t iadcRange;          /* 0..7, index into _IADC_RANGE_FULL */
    uint16_t iadcRate;          /* 19..4000 */
    uint8_t iadcMode;           /* 0..3 */
    uint8_t MID;                /* plug-in (A) module identifier, as reported */
    uint8_t BID;                /* plug-in board identifier; 1 is supported */
    uint8_t aModuleControl[15]; /* byte 0 flags, byte 14 settings */
} GS08Config;

/* Data record (16 bytes): sample counters and latest 24-bit offset-binary codes. */
typedef struct GS08Data {
    uint32_t uCounter;
    uint32_t uCode;
    uint32_t iCounter;
    uint32_t iCode;
} GS08Data;

/* One fast DAC coefficient set (per range 0..8). */
typedef struct GS08FDACCoeffs {
    double gain[9];
    double offset[9];
} GS08FDACCoeffs;

/* Coefficient block (79 doubles, 632 bytes): corrected code = gain x code + offset. */
typedef struct GS08Coeffs {
    double dividerRatio; /* external divider (voltmeter input 1) */
    double uadcGain[5];  /* voltmeter, per range */
    double uadcOffset[5];
    double iadcGain[8]; /* ammeter, per range */
    double iadcOffset[8];
    double sdacGain[4]; /* slow DAC output 0, per range (used by the conversions) */
    double sdacOffset[4];
    double sdacGain2[4]; /* slow DAC output 1 */
    double sdacOffset2[4];
    GS08FDACCoeffs fdac[2]; /* fast DAC: [0] filter 0, [1] filters 1..3 */
} GS08Coeffs;

/* The calibrator context: 1612 bytes, caller-allocated, built by GS08Init. */
typedef struct GS08Context {
    uint8_t port;           /* port number given to GS08Open (low byte) */
    int32_t handle;         /* port handle; -1 closed */
    uint32_t exchangeCount; /* exchanges attempted since the last GS08Open */
    uint32_t errorCount;    /* exchanges failed since the last GS08Open */
    uint32_t statusUCount;  /* good replies with status bit 0x04 */
    uint32_t statusICount;  /* good replies with status bit 0x08 */
    uint32_t statusECount;  /* good replies with status bit 0x10 */
    uint16_t status;        /* status word of the last good reply */
    GS08Config config;
    GS08Data data;
    uint16_t
        calibFlags; /* library corrections: bit 0 voltmeter, 1 ammeter, 2 slow DAC, 3 fast DAC */
    GS08Coeffs coeffs;
    uint8_t mImage[128]; /* M module EEPROM image */
    uint8_t uImage[128]; /* U module EEPROM image */
    uint8_t iImage[128]; /* I module EEPROM image */
    uint8_t aImage[512]; /* A (plug-in) module EEPROM image */
} GS08Context;

#pragma pack(pop)

#ifdef __cplusplus
#define GS08API_STATIC_ASSERT(cond, msg) static_assert(cond, msg)
#else
#define GS08API_STATIC_ASSERT(cond, msg) _Static_assert(cond, msg)
#endif
GS08API_STATIC_ASSERT(sizeof(GS08Config) == 39, "GS08Config size");
GS08API_STATIC_ASSERT(sizeof(GS08Data) == 16, "GS08Data size");
GS08API_STATIC_ASSERT(sizeof(GS08Coeffs) == 632, "GS08Coeffs size");
GS08API_STATIC_ASSERT(sizeof(GS08Context) == 1612, "GS08Context size");
GS08API_STATIC_ASSERT(offsetof(GS08Context, port) == 0x000, "port");
GS08API_STATIC_ASSERT(offsetof(GS08Context, handle) == 0x001, "handle");
GS08API_STATIC_ASSERT(offsetof(GS08Context, exchangeCount) == 0x005, "exchangeCount");
GS08API_STATIC_ASSERT(offsetof(GS08Context, errorCount) == 0x009, "errorCount");
GS08API_STATIC_ASSERT(offsetof(GS08Context, statusUCount) == 0x00D, "statusUCount");
GS08API_STATIC_ASSERT(offsetof(GS08Context, statusICount) == 0x011, "statusICount");
GS08API_STATIC_ASSERT(offsetof(GS08Context, statusECount) == 0x015, "statusECount");
GS08API_STATIC_ASSERT(offsetof(GS08Context, status) == 0x019, "status");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config) == 0x01B, "config");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.fdacPoints) == 0x01B, "fdacPoints");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.fdacStep) == 0x01D, "fdacStep");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.fdacClock) == 0x01F, "fdacClock");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.fdacRange) == 0x020, "fdacRange");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.fdacFilter) == 0x021, "fdacFilter");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.fdacCodeA) == 0x022, "fdacCodeA");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.fdacCodeB) == 0x024, "fdacCodeB");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.sdacRange) == 0x026, "sdacRange");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.sdacCode) == 0x027, "sdacCode");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.uadcRange) == 0x029, "uadcRange");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.uadcRate) == 0x02A, "uadcRate");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.uadcInput) == 0x02C, "uadcInput");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.iadcRange) == 0x02D, "iadcRange");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.iadcRate) == 0x02E, "iadcRate");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.iadcMode) == 0x030, "iadcMode");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.MID) == 0x031, "MID");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.BID) == 0x032, "BID");
GS08API_STATIC_ASSERT(offsetof(GS08Context, config.aModuleControl) == 0x033, "aModuleControl");
GS08API_STATIC_ASSERT(offsetof(GS08Context, data) == 0x042, "data");
GS08API_STATIC_ASSERT(offsetof(GS08Context, data.uCode) == 0x046, "uCode");
GS08API_STATIC_ASSERT(offsetof(GS08Context, data.iCounter) == 0x04A, "iCounter");
GS08API_STATIC_ASSERT(offsetof(GS08Context, data.iCode) == 0x04E, "iCode");
GS08API_STATIC_ASSERT(offsetof(GS08Context, calibFlags) == 0x052, "calibFlags");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs) == 0x054, "coeffs");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.dividerRatio) == 0x054, "dividerRatio");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.uadcGain) == 0x05C, "uadcGain");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.uadcOffset) == 0x084, "uadcOffset");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.iadcGain) == 0x0AC, "iadcGain");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.iadcOffset) == 0x0EC, "iadcOffset");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.sdacGain) == 0x12C, "sdacGain");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.sdacOffset) == 0x14C, "sdacOffset");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.sdacGain2) == 0x16C, "sdacGain2");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.sdacOffset2) == 0x18C, "sdacOffset2");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.fdac[0].gain) == 0x1AC, "fdacGain set 0");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.fdac[0].offset) == 0x1F4, "fdacOffset set 0");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.fdac[1].gain) == 0x23C, "fdacGain set 1");
GS08API_STATIC_ASSERT(offsetof(GS08Context, coeffs.fdac[1].offset) == 0x284, "fdacOffset set 1");
GS08API_STATIC_ASSERT(offsetof(GS08Context, mImage) == 0x2CC, "mImage");
GS08API_STATIC_ASSERT(offsetof(GS08Context, uImage) == 0x34C, "uImage");
GS08API_STATIC_ASSERT(offsetof(GS08Context, iImage) == 0x3CC, "iImage");
GS08API_STATIC_ASSERT(offsetof(GS08Context, aImage) == 0x44C, "aImage");

/* ---- Constants -------------------------------------------------------------------------- */

/* Configuration masks in use (the library passes the mask through unchanged). */
#define CFG_MASK_OPEN 0xFFFF
#define CFG_MASK_RUN 0xFF00
#define CFG_MASK_SOURCE 0x1000
#define CFG_MASK_METER 0x2000
#define CFG_MASK_GENERATOR 0x0800

/* Sizes of the caller buffers. */
#define GS08_TEST_REPLY_SIZE 128
#define GS08_A_MODULE_SETTINGS_SIZE 15
#define GS08_MEMORY_BLOCK_SIZE 256 /* bytes: 128 words */
/* Serial-number texts: every text buffer passed to the serial functions must hold at least
 * this many bytes ("255N1048575" and its terminator fit with room to spare). */
#define GS08_SERIAL_TEXT_SIZE 16
#define GS08_PACKED_SERIAL_SIZE 6

/* Progress texts and operator prompts (texts starting with "!" ask for an action at the bench).
 * A nonzero answer asks the running operation to abort. */
typedef int (*GS08ProgressCallback)(const char* text);

/* One row of _OBJECTS: a plug-in module type. The table ends with an all-zero row. */
typedef struct GS08ObjectType {
    uint8_t board;
    uint8_t module;
    uint8_t subType;
    double minimum;
    double maximum;
    const char* name;
} GS08ObjectType;

/* ---- Exported tables -------------------------------------------------------------------- */
GS08API_EXPORT extern const double _RAM_FREQ[5];    /* fast DAC clock, Hz, by fdacClock */
GS08API_EXPORT extern const double _FDAC_RANGE[9];  /* fast DAC full scale, mV; 0 = off */
GS08API_EXPORT extern const double _FDAC_FILTER[4]; /* fast DAC filter corner, Hz */
GS08API_EXPORT extern const double _SDAC_RANGE[4];  /* slow DAC full scale, mV; 0 = off */
GS08API_EXPORT extern const double _UADC_RANGE[5];  /* nominal voltmeter ranges, mV */
GS08API_EXPORT extern const double
    _UADC_RANGE_FULL[5];                           /* voltmeter full scale for conversion, mV */
GS08API_EXPORT extern const double _IADC_RANGE[8]; /* nominal ammeter ranges */
GS08API_EXPORT extern const double _IADC_RANGE_FULL[8]; /* ammeter full scale for conversion */
GS08API_EXPORT extern const double _IADC_SHUNT[8];      /* ammeter shunt per range, ohms */
GS08API_EXPORT extern const GS08ObjectType _OBJECTS[9]; /* plug-in module types */

/* ---- Link, context and messages ---------------------------------------------------------- */

/* Builds the context: zeros, handle -1, divider ratio 10, all gains 1. Sets no message. */
GS08API_EXPORT int GS08Init(GS08Context* ctx);
/* Opens port number port & 0xFF, reads the configuration and writes it back whole.
 * Closes first when the context is open. Waits 400 ms after opening the device. */
GS08API_EXPORT int GS08Open(GS08Context* ctx, int port);
/* Closes the port this context opened, marks it closed; always 0 for a valid context. */
GS08API_EXPORT int GS08Close(GS08Context* ctx);
/* Last status or error text (UTF-8), or NULL before the first report. The text stays valid
 * until the calling thread asks again, whatever other threads report meanwhile. */
GS08API_EXPORT const char* GS08GetAPIMessage(void);

/* ---- Instrument configuration ------------------------------------------------------------ */

/* The instrument's 128-byte test reply into buffer (GS08_TEST_REPLY_SIZE bytes). */
GS08API_EXPORT int GS08Test(GS08Context* ctx, void* buffer);
GS08API_EXPORT int GS08GetConfiguration(GS08Context* ctx);
GS08API_EXPORT int GS08SetConfiguration(GS08Context* ctx, uint16_t mask);
/* Reads the data record into ctx->data and, when buffer is not NULL, copies its 16 bytes there. */
GS08API_EXPORT int GS08GetData(GS08Context* ctx, void* buffer);

/* Setters change the context only; send with GS08SetConfiguration. units 1: millivolts,
 * anything else: raw 16-bit codes. */
GS08API_EXPORT int GS08SetFDACConfiguration(GS08Context* ctx, int points, int step, int clock,
                                            int range, int filter, double levelA, double levelB,
                                            int units);
GS08API_EXPORT int GS08GetFDACConfiguration(GS08Context* ctx, int* points, int* step, int* clock,
                                            int* range, int* filter, double* levelA, double* levelB,
                                            int units);
GS08API_EXPORT int GS08SetSDACConfiguration(GS08Context* ctx, int range, double value, int units);
GS08API_EXPORT int GS08GetSDACConfiguration(GS08Context* ctx, int* range, double* value, int units);
GS08API_EXPORT int GS08SetUADCConfiguration(GS08Context* ctx, int input, int range, int rate);
GS08API_EXPORT int GS08GetUADCConfiguration(GS08Context* ctx, int* input, int* range, int* rate);
GS08API_EXPORT int GS08SetIADCConfiguration(GS08Context* ctx, int mode, int range, int rate);
GS08API_EXPORT int GS08GetIADCConfiguration(GS08Context* ctx, int* mode, int* range, int* rate);
/* Plug-in module settings: 15 bytes; byte 0 and 1 are 0..3, byte 2 is 0..7 (0 = not used). */
GS08API_EXPORT int GS08SetAModuleConfiguration(GS08Context* ctx, const uint8_t* settings);
GS08API_EXPORT int GS08GetAModuleConfiguration(GS08Context* ctx, uint8_t* settings);

/* ---- Instrument memory ---------------------------------------------------------------------
 * 16-bit words, 24-bit word addresses (higher bits ignored), blocks of 128 words:
 * RAM 0x000000..0x007FFF, EEPROM 0x100000..0x11FFFF with the write-protected system area
 * 0x11FC00..0x11FFFF (coefficient store), module EEPROMs M 0x200000, U 0x300000, I 0x400000
 * (64 words each) and A 0x500000 (256 words). Words travel as they lie in the caller's buffer.
 * Counts are word counts: negative counts (and copy counts above 65535) are refused.
 * The range operations call the callback with a progress text per block; a nonzero answer
 * aborts with "Прервано пользователем" and the answer is returned. */
GS08API_EXPORT int GS08ReadMemoryBlock(GS08Context* ctx, uint32_t address, void* buffer);
GS08API_EXPORT int GS08WriteMemoryBlock(GS08Context* ctx, uint32_t address, const void* buffer);
GS08API_EXPORT int GS08SystemAreaWriteEnable(GS08Context* ctx);
GS08API_EXPORT int GS08CopyMemory(GS08Context* ctx, uint32_t source, uint32_t destination,
                                  int count);
GS08API_EXPORT int GS08ReadMemoryRandom(GS08Context* ctx, uint32_t address, int count,
                                        uint16_t* words, GS08ProgressCallback callback);
GS08API_EXPORT int GS08WriteMemoryRandom(GS08Context* ctx, uint32_t address, int count,
                                         const uint16_t* words, GS08ProgressCallback callback);
GS08API_EXPORT int GS08LoadRAMFromEEPROM(GS08Context* ctx, uint32_t eepromAddress,
                                         uint32_t ramAddress, int count);
GS08API_EXPORT int GS08SaveRAMToEEPROM(GS08Context* ctx, uint32_t ramAddress,
                                       uint32_t eepromAddress, int count);

/* Module EEPROM images (ctx->mImage, uImage, iImage, aImage). A write first stores the
 * checksums into the image (byte 31; the A image also bytes 33 and 511). */
GS08API_EXPORT int GS08ReadMModuleEEPROM(GS08Context* ctx);
GS08API_EXPORT int GS08ReadUModuleEEPROM(GS08Context* ctx);
GS08API_EXPORT int GS08ReadIModuleEEPROM(GS08Context* ctx);
GS08API_EXPORT int GS08ReadAModuleEEPROM(GS08Context* ctx);
GS08API_EXPORT int GS08WriteMModuleEEPROM(GS08Context* ctx);
GS08API_EXPORT int GS08WriteUModuleEEPROM(GS08Context* ctx);
GS08API_EXPORT int GS08WriteIModuleEEPROM(GS08Context* ctx);
GS08API_EXPORT int GS08WriteAModuleEEPROM(GS08Context* ctx);

/* Coefficient store (system area, CRC-16/XMODEM in its last word) <-> ctx->coeffs.
 * A wrong CRC keeps the old coefficients and reports "Ошибка контрольной суммы.". A block
 * whose coefficients include a NaN or an infinity is not written ("Ошибка входных параметров"). */
GS08API_EXPORT int GS08ReadCoeffFromEEPROM(GS08Context* ctx);
GS08API_EXPORT int GS08WriteCoeffToEEPROM(GS08Context* ctx);

/* Serial numbers: 6 packed bytes {prefix, 0x4E, number (32-bit LE)} <-> text "<prefix>N<number>"
 * (number with at least six digits). The number must fit in 20 bits. These set no message.
 * Text buffers: at least GS08_SERIAL_TEXT_SIZE bytes. */
GS08API_EXPORT int GS08UnpackSerialNumber(const uint8_t* packed, char* textBuffer);
GS08API_EXPORT int GS08PackSerialNumber(const char* textBuffer, uint8_t* packed);
GS08API_EXPORT int GS08GetMModuleSerialNumber(GS08Context* ctx, char* textBuffer);
GS08API_EXPORT int GS08GetUModuleSerialNumber(GS08Context* ctx, char* textBuffer);
GS08API_EXPORT int GS08GetIModuleSerialNumber(GS08Context* ctx, char* textBuffer);
GS08API_EXPORT int GS08GetAModuleSerialNumber(GS08Context* ctx, char* textBuffer);
GS08API_EXPORT int GS08SetMModuleSerialNumber(GS08Context* ctx, const char* textBuffer);
GS08API_EXPORT int GS08SetUModuleSerialNumber(GS08Context* ctx, const char* textBuffer);
GS08API_EXPORT int GS08SetIModuleSerialNumber(GS08Context* ctx, const char* textBuffer);
GS08API_EXPORT int GS08SetAModuleSerialNumber(GS08Context* ctx, const char* textBuffer);

/* ---- Measurement -----------------------------------------------------------------------------
 * Polls the data record until every requested meter (result pointer not NULL) has at least n + 8
 * new samples and the population deviation of its newest n is within its limit (code units);
 * gives up after 1026 polls (-1, with the accuracy text as message and to the callback).
 * n must be at least 1 for a requested meter: n = 0, or a correction asked for on a range code
 * that maps to no range, gives -1 with "Ошибка входных параметров" before any exchange.
 * The result is the window mean in codes, corrected by gain and offset of the current range when
 * calibFlags asks for it; it is written only on success. A nonzero callback answer aborts and is
 * returned. */
GS08API_EXPORT int GS08UIMeasurement(GS08Context* ctx, double* uResult, double* iResult,
                                     unsigned nU, unsigned nI, double maxDevU, double maxDevI,
                                     GS08ProgressCallback callback);
GS08API_EXPORT int GS08UMeasurement(GS08Context* ctx, double* uResult, unsigned nU, double maxDevU,
                                    GS08ProgressCallback callback);
GS08API_EXPORT int GS08IMeasurement(GS08Context* ctx, double* iResult, unsigned nI, double maxDevI,
                                    GS08ProgressCallback callback);
/* Code to value: units 1 gives millivolts (voltmeter; times the divider ratio on input 1) or the
 * unit of _IADC_RANGE_FULL (ammeter); other units give the (corrected) code. NaN for a NULL
 * context or a range code that maps to no range. These set no message. */
GS08API_EXPORT double GS08UModuleValue(GS08Context* ctx, double code, int units);
GS08API_EXPORT double GS08GetUModuleValue(GS08Context* ctx, int units);
GS08API_EXPORT double GS08IModuleValue(GS08Context* ctx, double code, int units);
GS08API_EXPORT double GS08GetIModuleValue(GS08Context* ctx, int units);

/* ---- Line fit, memory test, calibrations ------------------------------------------------------
 */

/* Least squares y = slope * x + intercept over n >= 2 points; fitted may be y itself. No message.
 * -1 (outputs untouched) for NULL x, y, slope or intercept, n < 2, equal x or non-finite results.
 */
GS08API_EXPORT int GS08LinFit(const double* x, const double* y, int n, double* fitted,
                              double* slope, double* intercept, double* residualVariance);
/* Write/read-back test of count words from address with random 16-bit patterns; with restore set
 * the original words are written back on every way out. 0 passed, -1 failed (message says where),
 * or the callback's nonzero answer after an abort. */
GS08API_EXPORT int GS08TestMemory(GS08Context* ctx, uint32_t address, int count, int restore,
                                  GS08ProgressCallback callback);
/* Calibrations change only ctx->coeffs (store them with GS08WriteCoeffToEEPROM) and only when
 * they succeed. Prompts beginning with "!" ask the operator to act before answering. An abort
 * returns -1 with "Прервано пользователем". Types of the voltmeter calibration: 0 internal zero,
 * 1 zero at the terminals, 2 zero on the plug-in module, 3 scale by internal means (ranges 0, 1),
 * 4 scale at the terminals (range 0), 5 ratio of the external divider (value in mV for type 3). */
GS08API_EXPORT int GS08CalibrateUADCModule(GS08Context* ctx, int range, int type, double value,
                                           GS08ProgressCallback callback);
GS08API_EXPORT int GS08CalibrateSDACModule(GS08Context* ctx, int range, int output, int count,
                                           double* residuals, GS08ProgressCallback callback);
GS08API_EXPORT int GS08CalibrateFDACModule(GS08Context* ctx, int range, int set, int count,
                                           double* residuals, GS08ProgressCallback callback);
GS08API_EXPORT int GS08CalibrateIADCModule(GS08Context* ctx, int range,
                                           GS08ProgressCallback callback);

#ifdef __cplusplus
}
#endif

#endif /* GS08API_H */
