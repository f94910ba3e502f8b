// The settings record DEFS: every setting of QMB229_metr in one fixed-size record that is
// written whole, byte for byte, to the settings file. Its layout is a file format shared
// with every station that ever wrote such a file: never reorder, resize or pad it.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int RANGES = 8;        // input ranges 0-3 bipolar, 4-7 unipolar
constexpr int MAX_POINTS = 100;  // verification points per range
constexpr int METER_RANGES = 5;  // calibrator voltmeter ranges
constexpr double DEFS_VERSION = 11.09;
constexpr std::size_t DEFS_SIZE = 7080;

struct DefsRecord {
    double points[RANGES][MAX_POINTS];  // mV per range
    int32_t pointCount[RANGES];
    double classValue[RANGES];  // base allowed error, %
    int32_t autoConnect;        // connect at start
    int32_t saveSettings;       // write the file on OK and at exit
    int32_t writeLog;           // session log file
    int32_t adjustMode;         // adjustment page and title
    int32_t showBridge;
    int32_t useCalibrator;
    int32_t showFactoryCoeffs;
    int32_t userMode;
    int32_t meterDigits[METER_RANGES];
    int32_t moduleDigits[RANGES];
    int32_t errorDigits;
    // The seven per-range tables of the automatic calibration ("autoTable" 0..6).
    double maxValue[RANGES];
    double minValue[RANGES];
    double zeroValue[RANGES];
    double maxOffset[RANGES];
    double minOffset[RANGES];
    double maxScale[RANGES];
    double minScale[RANGES];
    int32_t comPortIndex;       // GS-08 port number - 1
    int32_t reserved;           // never used, zero in new files
    int32_t meterRangeIndex;    // 4 = auto
    int32_t sourceRangeIndex;   // 4 = auto
    double sourceVoltage;       // mV
    double version;             // DEFS_VERSION
    int32_t indicatorInterval;  // ms
    int32_t refIndex;           // 0 = 2.5 V, 1 = 5.0 V
    int32_t userChannelMode;    // 0..2
    int32_t errorType;          // 0 reduced, 1 relative
};

// The file is the record's raw image: little-endian, no padding, these exact offsets.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "settings files are little-endian images");
static_assert(sizeof(double) == 8 && sizeof(int32_t) == 4, "field widths of the settings file");
static_assert(sizeof(DefsRecord) == DEFS_SIZE, "settings file size");
static_assert(offsetof(DefsRecord, points) == 0);
static_assert(offsetof(DefsRecord, pointCount) == 6400);
static_assert(offsetof(DefsRecord, classValue) == 6432);
static_assert(offsetof(DefsRecord, autoConnect) == 6496);
static_assert(offsetof(DefsRecord, saveSettings) == 6500);
static_assert(offsetof(DefsRecord, writeLog) == 6504);
static_assert(offsetof(DefsRecord, adjustMode) == 6508);
static_assert(offsetof(DefsRecord, showBridge) == 6512);
static_assert(offsetof(DefsRecord, useCalibrator) == 6516);
static_assert(offsetof(DefsRecord, showFactoryCoeffs) == 6520);
static_assert(offsetof(DefsRecord, userMode) == 6524);
static_assert(offsetof(DefsRecord, meterDigits) == 6528);
static_assert(offsetof(DefsRecord, moduleDigits) == 6548);
static_assert(offsetof(DefsRecord, errorDigits) == 6580);
static_assert(offsetof(DefsRecord, maxValue) == 6584);
static_assert(offsetof(DefsRecord, minValue) == 6648);
static_assert(offsetof(DefsRecord, zeroValue) == 6712);
static_assert(offsetof(DefsRecord, maxOffset) == 6776);
static_assert(offsetof(DefsRecord, minOffset) == 6840);
static_assert(offsetof(DefsRecord, maxScale) == 6904);
static_assert(offsetof(DefsRecord, minScale) == 6968);
static_assert(offsetof(DefsRecord, comPortIndex) == 7032);
static_assert(offsetof(DefsRecord, reserved) == 7036);
static_assert(offsetof(DefsRecord, meterRangeIndex) == 7040);
static_assert(offsetof(DefsRecord, sourceRangeIndex) == 7044);
static_assert(offsetof(DefsRecord, sourceVoltage) == 7048);
static_assert(offsetof(DefsRecord, version) == 7056);
static_assert(offsetof(DefsRecord, indicatorInterval) == 7064);
static_assert(offsetof(DefsRecord, refIndex) == 7068);
static_assert(offsetof(DefsRecord, userChannelMode) == 7072);
static_assert(offsetof(DefsRecord, errorType) == 7076);

constexpr int AUTO_TABLES = 7;
// autoTable t (0 maxValue .. 6 minScale) of the record; nullptr for t outside 0..6.
double *AutoTable(DefsRecord &d, int t);
const double *AutoTable(const DefsRecord &d, int t);

// Span of the point generator per range, mV.
extern const double MAX_RANGES[RANGES];
extern const double MIN_RANGES[RANGES];

// Ring item counts the loaded values must index into.
constexpr int COM_PORT_ITEMS = 6;    // "COM 1" .. "COM 6"
constexpr int RANGE_RING_ITEMS = 5;  // four ranges and "Auto"
constexpr int CHANNEL_MODES = 3;
constexpr int ERROR_TYPES = 2;
constexpr int MAX_INDICATOR_INTERVAL_MS = 60000;

// Brings every field the program indexes with or waits on into its valid span, so a
// foreign or damaged file can never make the program read past a table or hang.
void ClampDefs(DefsRecord &d);
