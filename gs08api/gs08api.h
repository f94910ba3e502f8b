/*
 * GS08API: driver library of the GS-08 calibrator (fast and slow DAC sources, voltmeter,
 * ammeter, plug-in modules) on a serial port.
 *
 * Flat C interface. Every function takes the caller-owned context first (except the message
 * query, the line fit and the serial-number pack/unpack helpers), returns 0 on success and -1 on
 * failure (measurements may return the progress callback's nonzero answer; value conversions
 * return a double), and leaves a status text (UTF-8) that GS08GetAPIMessage() returns.
 *
 * Threads: the library has no threads and no locks. One context must be used by one thread at a
 * time. The last message is library-wide (last writer wins); a formatted message stays readable
 * until 31 further formatted messages have been published, so copy it if you keep it.
 *
 * Ports: GS08Open(ctx, n) opens the device named by the environment variable GS08_PORT<n>
 * (e.g. GS08_PORT3=/dev/pts/7) or, when it is not set, /dev/ttyS<n-1>.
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
    double dividerRatio;      /* external divider (voltmeter input 1) */
    double uadcGain[5];       /* voltmeter, per range */
    double uadcOffset[5];
    double iadcGain[8];       /* ammeter, per range */
    double iadcOffset[8];
    double sdacGain[4];       /* slow DAC output 0, per range (used by the conversions) */
    double sdacOffset[4];
    double sdacGain2[4];      /* slow DAC output 1 */
    double sdacOffset2[4];
    GS08FDACCoeffs fdac[2];   /* fast DAC: [0] filter 0, [1] filters 1..3 */
} GS08Coeffs;

/* The calibrator context: 1612 bytes, caller-allocated, built by GS08Init. */
typedef struct GS08Context {
    uint8_t port;             /* port number given to GS08Open (low byte) */
    int32_t handle;           /* port handle; -1 closed */
    uint32_t exchangeCount;   /* exchanges attempted since the last GS08Open */
    uint32_t errorCount;      /* exchanges failed since the last GS08Open */
    uint32_t statusUCount;    /* good replies with status bit 0x04 */
    uint32_t statusICount;    /* good replies with status bit 0x08 */
    uint32_t statusECount;    /* good replies with status bit 0x10 */
    uint16_t status;          /* status word of the last good reply */
    GS08Config config;
    GS08Data data;
    uint16_t calibFlags;      /* library corrections: bit 0 voltmeter, 1 ammeter, 2 slow DAC, 3 fast DAC */
    GS08Coeffs coeffs;
    uint8_t mImage[128];      /* M module EEPROM image */
    uint8_t uImage[128];      /* U module EEPROM image */
    uint8_t iImage[128];      /* I module EEPROM image */
    uint8_t aImage[512];      /* A (plug-in) module EEPROM image */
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
GS08API_EXPORT extern const double _RAM_FREQ[5];        /* fast DAC clock, Hz, by fdacClock */
GS08API_EXPORT extern const double _FDAC_RANGE[9];      /* fast DAC full scale, mV; 0 = off */
GS08API_EXPORT extern const double _FDAC_FILTER[4];     /* fast DAC filter corner, Hz */
GS08API_EXPORT extern const double _SDAC_RANGE[4];      /* slow DAC full scale, mV; 0 = off */
GS08API_EXPORT extern const double _UADC_RANGE[5];      /* nominal voltmeter ranges, mV */
GS08API_EXPORT extern const double _UADC_RANGE_FULL[5]; /* voltmeter full scale for conversion, mV */
GS08API_EXPORT extern const double _IADC_RANGE[8];      /* nominal ammeter ranges */
GS08API_EXPORT extern const double _IADC_RANGE_FULL[8]; /* ammeter full scale for conversion */
GS08API_EXPORT extern const double _IADC_SHUNT[8];      /* ammeter shunt per range, ohms */
GS08API_EXPORT extern const GS08ObjectType _OBJECTS[9]; /* plug-in module types */

/* ---- Link, context and messages ---------------------------------------------------------- */

/* Builds the context: zeros, handle -1, divider ratio 10, all gains 1. Sets no message. */
GS08API_EXPORT int GS08Init(GS08Context* ctx);
/* Opens port number port & 0xFF, reads the configuration and writes it back whole.
 * Closes first when the context is open. Waits 400 ms after opening the device. */
GS08API_EXPORT int GS08Open(GS08Context* ctx, int port);
/* Closes the port; always 0 for a valid context. */
GS08API_EXPORT int GS08Close(GS08Context* ctx);
/* Last status or error text (UTF-8), or NULL before the first report. */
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
GS08API_EXPORT int GS08SetFDACConfiguration(GS08Context* ctx, int points, int step, int clock, int range,
                                            int filter, double levelA, double levelB, int units);
GS08API_EXPORT int GS08GetFDACConfiguration(GS08Context* ctx, int* points, int* step, int* clock, int* range,
                                            int* filter, double* levelA, double* levelB, int units);
GS08API_EXPORT int GS08SetSDACConfiguration(GS08Context* ctx, int range, double value, int units);
GS08API_EXPORT int GS08GetSDACConfiguration(GS08Context* ctx, int* range, double* value, int units);
GS08API_EXPORT int GS08SetUADCConfiguration(GS08Context* ctx, int input, int range, int rate);
GS08API_EXPORT int GS08GetUADCConfiguration(GS08Context* ctx, int* input, int* range, int* rate);
GS08API_EXPORT int GS08SetIADCConfiguration(GS08Context* ctx, int mode, int range, int rate);
GS08API_EXPORT int GS08GetIADCConfiguration(GS08Context* ctx, int* mode, int* range, int* rate);
/* Plug-in module settings: 15 bytes; byte 0 and 1 are 0..3, byte 2 is 0..7 (0 = not used). */
GS08API_EXPORT int GS08SetAModuleConfiguration(GS08Context* ctx, const uint8_t* settings);
GS08API_EXPORT int GS08GetAModuleConfiguration(GS08Context* ctx, uint8_t* settings);

#ifdef __cplusplus
}
#endif

#endif /* GS08API_H */
