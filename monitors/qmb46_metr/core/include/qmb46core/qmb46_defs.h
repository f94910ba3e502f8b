// The settings record of QMB46_metr, "QMB46SET.ini": 89,088 bytes kept as their raw image, the
// stamp 7.111983 at 88,768. It starts all zero (no digits, no reset at start, no save at close);
// a file replaces it whole when its stamp matches. Bytes not named here are kept as loaded.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr const char* QMB46_DEFS_FILE = "QMB46SET.ini";
constexpr int QMB46_DEFS_RANGES = 4;  // "10B", "2,5B", "0,6B", "0.15B"

#pragma pack(push, 1)
struct Qmb46Defs {
    uint8_t reserved0[20];
    int32_t acDigits[QMB46_DEFS_RANGES];  // 20: per input range
    int32_t dcDigits[QMB46_DEFS_RANGES];  // 36: per input range
    int32_t freqDigits[2];                // 52: frequencies up to 1000 Hz, above 1000 Hz
    int32_t errorDigits;                  // 60: kept for the record; no reading uses it
    uint8_t reserved64[88688];
    int32_t resetAfterStart;  // 88752: "Reset after Start Program"
    int32_t saveAfterClose;   // 88756: "Save after close."
    uint8_t reserved88760[8];
    double stamp;  // 88768: 7.111983 in every written file
    uint8_t reserved88776[308];
    int32_t lastPage;  // 89084: last active page of the main tab
};
#pragma pack(pop)

static_assert(sizeof(Qmb46Defs) == 89088, "QMB46 settings record is 89,088 bytes");
static_assert(offsetof(Qmb46Defs, acDigits) == 0x14, "AC digits at 0x14");
static_assert(offsetof(Qmb46Defs, dcDigits) == 0x24, "DC digits at 0x24");
static_assert(offsetof(Qmb46Defs, freqDigits) == 0x34, "frequency digits at 0x34");
static_assert(offsetof(Qmb46Defs, errorDigits) == 0x3C, "error digits at 0x3C");
static_assert(offsetof(Qmb46Defs, resetAfterStart) == 0x15AB0, "reset flag at 0x15AB0");
static_assert(offsetof(Qmb46Defs, saveAfterClose) == 0x15AB4, "save flag at 0x15AB4");
static_assert(offsetof(Qmb46Defs, stamp) == 0x15AC0, "stamp at 0x15AC0");
static_assert(offsetof(Qmb46Defs, lastPage) == 0x15BFC, "last page at 0x15BFC");
