// The settings record of QMB136_metr ("QMB136SET.ini"): 29008 bytes, little-endian, stored as
// its raw image with the monitors' version stamp at 16264. It also keeps the measurement page
// (frequency, correction, interval, sample time, per-channel enable, range and mode, last page),
// so the page comes back as it was left. Bytes not named here are carried unchanged.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int QMB136_DEFS_SIZE = 29008;
constexpr int QMB136_DEFS_STAMP_OFFSET = 16264;
constexpr int QMB136_FREQ_CAPACITY = 32;  // room of the frequency table
constexpr int QMB136_ROWS = 16;
constexpr int QMB136_RANGE_ITEMS = 3;  // "10B" "2 B" "0,4B" / "400 Om" "1200 Om" "4000 Om"
constexpr int QMB136_MODE_ITEM_DC = 0;
constexpr int QMB136_MODE_ITEM_R = 3;
constexpr int QMB136_CORRECTION_MAX = 2;  // 0, 1 "Initial Calibration", 2 "AutoCalibration"
constexpr double QMB136_START_SAMPLE_TIME_MS = 1000.0;
constexpr const char* QMB136_DEFS_FILE = "QMB136SET.ini";

#pragma pack(push, 1)
struct Qmb136ChannelSettings {
    int32_t enable;
    int32_t range;  // value of the row's range ring, 0-2
    int32_t mode;   // value of the row's mode ring: 0 "DC", 3 "R"
};

struct Qmb136Defs {
    int32_t reserved0;
    int32_t freqCount;                       // 4: entries of the frequency table
    double freqTable[QMB136_FREQ_CAPACITY];  // 8: Hz
    uint8_t reserved264[16248 - 264];
    int32_t resetAfterStart;  // 16248: "Reset after Start Program"
    int32_t saveAfterClose;   // 16252: "Save after close."
    int32_t writeLodFile;     // 16256: "Write Lod File" (kept only)
    uint8_t reserved16260[4];
    double stamp;  // 16264
    uint8_t reserved16272[28588 - 16272];
    int32_t dcDigits[QMB136_RANGE_ITEMS];  // 28588: voltage and resistance readings
    int32_t acDigits[QMB136_RANGE_ITEMS];  // 28600: kept only
    int32_t freqDigits;                    // 28612: kept only
    uint8_t reserved28616[28688 - 28616];
    int32_t freqIndex;       // 28688: chosen entry of the frequency table
    int32_t correctionMode;  // 28692
    int32_t interval;        // 28696
    uint8_t reserved28700[4];
    double sampleTime;  // 28704: ms
    uint8_t reserved28712[4];
    Qmb136ChannelSettings channels[QMB136_ROWS];  // 28716
    uint8_t reserved28908[28984 - 28908];
    int32_t lastPage;  // 28984: last active page of the main tab
    uint8_t reserved28988[QMB136_DEFS_SIZE - 28988];
};
#pragma pack(pop)

static_assert(sizeof(Qmb136Defs) == QMB136_DEFS_SIZE, "QMB136SET.ini holds 29008 bytes");
static_assert(offsetof(Qmb136Defs, freqCount) == 4 && offsetof(Qmb136Defs, freqTable) == 8,
              "table");
static_assert(offsetof(Qmb136Defs, resetAfterStart) == 0x3F78, "reset after start at 16248");
static_assert(offsetof(Qmb136Defs, saveAfterClose) == 0x3F7C, "save after close at 16252");
static_assert(offsetof(Qmb136Defs, writeLodFile) == 0x3F80, "write lod file at 16256");
static_assert(offsetof(Qmb136Defs, stamp) == QMB136_DEFS_STAMP_OFFSET, "stamp at 16264");
static_assert(offsetof(Qmb136Defs, dcDigits) == 0x6FAC, "DC digits at 28588");
static_assert(offsetof(Qmb136Defs, acDigits) == 0x6FB8, "AC digits at 28600");
static_assert(offsetof(Qmb136Defs, freqDigits) == 0x6FC4, "frequency digits at 28612");
static_assert(offsetof(Qmb136Defs, freqIndex) == 0x7010, "frequency index at 28688");
static_assert(offsetof(Qmb136Defs, correctionMode) == 0x7014, "correction mode at 28692");
static_assert(offsetof(Qmb136Defs, interval) == 0x7018, "interval at 28696");
static_assert(offsetof(Qmb136Defs, sampleTime) == 0x7020, "sample time at 28704");
static_assert(offsetof(Qmb136Defs, channels) == 0x702C, "channel rows at 28716");
static_assert(sizeof(Qmb136ChannelSettings) == 12, "12 bytes per channel row");
static_assert(offsetof(Qmb136Defs, lastPage) == 0x7138, "last page at 28984");

// Writes the default values into `defs`; fields without a default keep their contents.
void InitDefs(Qmb136Defs* defs);

// Brings every value that picks an item of a table or a ring into it (frequency count and
// index, correction mode 0-2, interval, row ranges and modes, last page), so a record from a
// file cannot make the page or the worker index outside their tables. `pages` is the number of
// pages of the main tab.
void ClampDefsToTables(Qmb136Defs* defs, int pages);
// What the program does to a loaded record before it fills the page: the clamps above (a
// correction mode above 2 becomes 2) and a sample time of 1000 ms whatever the file held.
void AdjustDefsAtStart(Qmb136Defs* defs, int pages);

// The frequency (Hz) of the record's chosen table entry; 0 when there is none.
double ChosenFrequency(const Qmb136Defs& defs);
