// The acquisition configuration of a QMB72 as the window builds it from the form: the 408-byte
// record that travels untyped through the measurement thread into the module class, and the
// logical channels the module class makes of it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace qmb72 {

constexpr int CHANNELS = 16;
constexpr int MEZZANINES = 8;
constexpr int CHANNELS_PER_MEZZANINE = 2;
constexpr int MEAS_TIME_MIN_MS = 1;
constexpr int MEAS_TIME_MAX_MS = 200000;
// Items of the threshold-range and band combos ("10 В", "1 В"; "НЧ", "ВЧ").
constexpr int RANGE_ITEMS = 2;
constexpr int BAND_ITEMS = 2;
// The only counting mode the program uses.
constexpr uint8_t MODE_COUNT = 1;
constexpr double THRESHOLD_10V = 0.1;
constexpr double THRESHOLD_1V = 0.01;

}  // namespace qmb72

#pragma pack(push, 1)
struct Qmb72AdcChannel {
    uint8_t enabled;     // 1 when the channel's mezzanine is fitted
    uint8_t rangeIndex;  // 0 "10 В", 1 "1 В"
    uint8_t bandIndex;   // 0 "НЧ", 1 "ВЧ"
    uint8_t mode;        // always qmb72::MODE_COUNT
    uint8_t reserved[4];
    double lowerThreshold;
    double upperThreshold;
};

struct Qmb72AdcConfig {
    Qmb72AdcChannel ch[qmb72::CHANNELS];
    int32_t measTimeMs;
    uint8_t flag;  // always 0
    uint8_t reserved[19];
};
#pragma pack(pop)

static_assert(sizeof(Qmb72AdcChannel) == 24, "channel record is 24 bytes");
static_assert(offsetof(Qmb72AdcChannel, rangeIndex) == 1, "threshold range at +1");
static_assert(offsetof(Qmb72AdcChannel, bandIndex) == 2, "band at +2");
static_assert(offsetof(Qmb72AdcChannel, mode) == 3, "mode at +3");
static_assert(offsetof(Qmb72AdcChannel, lowerThreshold) == 8, "lower threshold at +8");
static_assert(offsetof(Qmb72AdcChannel, upperThreshold) == 16, "upper threshold at +16");
static_assert(sizeof(Qmb72AdcConfig) == 408, "configuration record is 408 bytes");
static_assert(offsetof(Qmb72AdcConfig, measTimeMs) == 384, "measuring time at 384");
static_assert(offsetof(Qmb72AdcConfig, flag) == 388, "flag at 388");

// What the form holds: per channel whether its row is enabled (its board is fitted) and the
// combo indexes, and the measuring time.
struct Qmb72FormState {
    struct Channel {
        bool enabled = false;
        int rangeIndex = 0;
        int bandIndex = 0;
    };
    int measTimeMs = 1000;
    std::array<Channel, qmb72::CHANNELS> channels{};
};

// The record for a form state, zero-filled first; thresholds ±0.1 for "10 В", ±0.01 for "1 В".
Qmb72AdcConfig qmb72BuildConfig(const Qmb72FormState &form);

// What the module API is given to make one logical channel.
struct Qmb72LogicalChannel {
    int number;  // 1..16
    double upper;
    double lower;
    int rangeIndex;
    int mode;
    int bandIndex;
};

// The logical channels of a record, in channel order, one per enabled channel; a fresh table
// every time, so a new configuration never adds to the last one.
std::vector<Qmb72LogicalChannel> qmb72LogicalChannels(const Qmb72AdcConfig &cfg);

// False for a record the module cannot run: a measuring time outside 1..200000 ms, an index
// outside its combo, or a threshold that is not a number.
bool qmb72ConfigUsable(const Qmb72AdcConfig &cfg);
