// The working record of QMB63_metr: settings, mezzanine type table and, in memory only, the
// position table and the control-id table. The first 30080 bytes are the file "C63DEFS.ini"
// (little-endian, the monitors' version stamp at 0); the record is 31744 bytes in all.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int QMB63_SETT_SIZE = 31744;
constexpr int QMB63_SETT_STORED = 30080;
constexpr int QMB63_SETT_STAMP_OFFSET = 0;
constexpr int QMB63_TYPE_CAPACITY = 32;
constexpr int QMB63_KIND_COUNT = 7;  // 0 none, 1 V, 2 mV, 3 A, 4 mA, 5 Ohm, 6 kOhm
constexpr int QMB63_MZN = 8;         // positions of the carrier
constexpr int QMB63_DIVIDER_MAX = 255;
constexpr const char* QMB63_SETT_FILE = "C63DEFS.ini";

#pragma pack(push, 1)
struct MezType {
    int32_t kind;  // 0: measured kind 0-6
    uint8_t reserved4[12];
    int32_t isNew;         // 16: 0 for a new type
    int32_t channelCount;  // 20: the second channel is shown only when above 1
    char name[20];         // 24: zero-terminated
    char modelCode[12];    // 44: zero-terminated; matched against a board name's start
    double upperLimit;     // 56
    double lowerLimit;     // 64
    uint8_t reserved72[8];
    int32_t errorDigits;  // 80
    int32_t valueDigits;  // 84: decimals of the shown values
    int32_t groupSize;    // 88: positions of this type that form one selection set
    uint8_t reserved92[4];
};

struct PositionRecord {
    int32_t typeIndex;  // 0 = none or not recognised
    int32_t enabled;
    MezType type;     // copy of the type record
    double value[2];  // the two channel values
    double spare[2];
};

constexpr int QMB63_CONTROL_COLUMNS = 18;
enum ControlColumn {
    COL_EN_SLOT = 0,
    COL_CH1_V = 1,
    COL_CH2_V = 2,
    COL_CH1_TM1 = 5,
    COL_CH2_TM1 = 6,
    COL_M_MESS = 7,
    COL_SERIAL = 8
};

struct Qmb63Sett {
    double stamp;       // 0
    int32_t typeCount;  // 8: records of the type table in use, index 0 included
    uint8_t reserved12[12];
    int32_t divider;          // 24: rate ring index, 1000 / (d + 1) Hz
    int32_t resetAfterStart;  // 28
    int32_t saveOnConfirm;    // 32: write the file when the options are confirmed
    uint8_t reserved36[52];
    MezType types[QMB63_TYPE_CAPACITY];  // 88
    uint8_t reserved3160[25856];
    int32_t carried1;  // 29016: carried into the file at close
    uint8_t reserved29020[4];
    double carried2;   // 29024
    int32_t carried3;  // 29032
    int32_t carried4;  // 29036
    uint8_t reserved29040[1040];
    // In memory only.
    PositionRecord positions[QMB63_MZN];                   // 30080
    int32_t controlIds[QMB63_MZN][QMB63_CONTROL_COLUMNS];  // 31168
};
#pragma pack(pop)

static_assert(sizeof(MezType) == 96, "mezzanine type records are 96 bytes");
static_assert(offsetof(MezType, channelCount) == 20 && offsetof(MezType, name) == 24,
              "type fields");
static_assert(offsetof(MezType, modelCode) == 44 && offsetof(MezType, upperLimit) == 56,
              "type fields");
static_assert(offsetof(MezType, valueDigits) == 84 && offsetof(MezType, groupSize) == 88,
              "type fields");
static_assert(sizeof(PositionRecord) == 136, "position records are 136 bytes");
static_assert(sizeof(Qmb63Sett) == QMB63_SETT_SIZE, "the working record is 31744 bytes");
static_assert(offsetof(Qmb63Sett, typeCount) == 8 && offsetof(Qmb63Sett, divider) == 24,
              "settings");
static_assert(offsetof(Qmb63Sett, resetAfterStart) == 28 &&
                  offsetof(Qmb63Sett, saveOnConfirm) == 32,
              "flags");
static_assert(offsetof(Qmb63Sett, types) == 88, "type table at 88");
static_assert(offsetof(Qmb63Sett, carried1) == 29016 && offsetof(Qmb63Sett, carried2) == 29024,
              "carried");
static_assert(offsetof(Qmb63Sett, carried3) == 29032 && offsetof(Qmb63Sett, carried4) == 29036,
              "carried");
static_assert(offsetof(Qmb63Sett, positions) == QMB63_SETT_STORED,
              "the stored part is 30080 bytes");

// Brings a loaded record into its tables: a type count outside 0..32 is clamped, a kind
// outside 0..6 becomes 0 (no unit, no pins), names and model codes are terminated.
void ClampSett(Qmb63Sett* sett);

// The divider the acquisition uses: a value outside 0..255 is taken as 255.
int EffectiveDivider(int divider);

// Copies the stored part of `from` over `to`; the position and control-id tables of `to`
// stay (board recognition made meanwhile survives).
void CopyStoredPart(const Qmb63Sett& from, Qmb63Sett* to);

// What is written at close: the file's own record when it could be loaded, else the live one,
// with the four carried fields of the live record.
void RecordForClose(const Qmb63Sett& live, const Qmb63Sett* loadedFile, Qmb63Sett* out);
