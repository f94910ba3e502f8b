// The acquisition configuration of a QMB58 as the window builds it from the form: the 72-byte
// record that travels untyped through the measurement thread into the module class.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct Qmb58AdcChannel {
    int32_t enabled;    // 1 or 0
    uint8_t rangeCode;  // 1 = ±10 V (±5 V ICP), 0 = ±2 V (±1 V ICP)
    uint8_t reserved[3];
    int32_t acCoupling;  // 1 = DC component cut off
    int32_t icpMode;     // 1 = ICP sensor (ICP test with test modes), 0 = differential (own zero)
};

struct Qmb58AdcConfig {
    uint8_t freqCode;       // 0..15
    uint8_t dataFormat;     // 0 = 20 bit, 1 = 24 bit
    uint8_t currentSource;  // 1 = 10 mA, 0 = 2.86 mA
    uint8_t reserved;
    int32_t testModes;  // 1 on, 0 off
    Qmb58AdcChannel ch[4];
};
#pragma pack(pop)

static_assert(sizeof(Qmb58AdcChannel) == 16, "channel record is 16 bytes");
static_assert(sizeof(Qmb58AdcConfig) == 72, "configuration record is 72 bytes");
static_assert(offsetof(Qmb58AdcConfig, dataFormat) == 1, "data format at 1");
static_assert(offsetof(Qmb58AdcConfig, currentSource) == 2, "current source at 2");
static_assert(offsetof(Qmb58AdcConfig, testModes) == 4, "test modes at 4");
static_assert(offsetof(Qmb58AdcConfig, ch) == 8, "channel records at 8");
static_assert(offsetof(Qmb58AdcChannel, rangeCode) == 4, "range code at +4");
static_assert(offsetof(Qmb58AdcChannel, acCoupling) == 8, "AC coupling at +8");
static_assert(offsetof(Qmb58AdcChannel, icpMode) == 12, "ICP mode at +12");

// What the form holds, by combo index (the indexes the settings store keeps).
struct Qmb58FormState {
    struct Channel {
        bool enabled = true;
        int rangeIndex = 0;  // 0 "±10 В", 1 "±2 В"
        int acIndex = 0;     // 0 off, 1 on
        int modeIndex = 0;   // 0 differential (own zero), 1 ICP (ICP test)
    };
    int freqIndex = 0;    // = frequency code
    int formatIndex = 0;  // 0 "20 бит", 1 "24 бита"
    int iSrcIndex = 0;    // 0 "10 мА", 1 "2.86 мА"
    bool testModes = false;
    std::array<Channel, 4> channels{};
};

// The record for a form state, zero-filled first.
Qmb58AdcConfig qmb58BuildConfig(const Qmb58FormState &form);
