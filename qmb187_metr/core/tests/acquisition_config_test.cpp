// The configuration record built from the form, the measuring-time rescale and the frame
// time-out, against values worked out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "qmb187core/acquisition_config.h"

namespace qmb187 {
namespace {

// Reads four bytes at an offset with memcpy, which avoids unaligned access; the value comes out in
// host byte order.
uint32_t u32At(const TQMB187_CONFIG& c, size_t offset) {
    uint32_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&c) + offset, 4);
    return v;
}
uint8_t byteAt(const TQMB187_CONFIG& c, size_t offset) {
    return reinterpret_cast<const uint8_t*>(&c)[offset];
}

// range and mode keep their FormState defaults of 0.
FormState form(double hz, int ms, bool en1, bool en2) {
    FormState f;
    f.frequencyHz = hz;
    f.measTimeMs = ms;
    f.enabled = {en1, en2};
    return f;
}

TEST(BuildConfig, FrameSizeDividerAndCap) {
    const struct {
        const char* what;
        FormState form;
        uint32_t frameSize;
        uint16_t divider;
        int measTime;
        bool capped;
    } cases[] = {
        {"10 MHz, 20 ms, two channels", form(10e6, 20, true, true), 200000, 0, 20, false},
        {"1 MHz, 20 ms", form(1e6, 20, true, true), 20000, 9, 20, false},
        {"10 MHz, 200000 ms, two channels", form(10e6, 200000, true, true), 8388352, 0, 838, true},
        {"10 MHz, 200000 ms, channel 2 only", form(10e6, 200000, false, true), 16776704, 0, 1677,
         true},
        {"10 MHz, 838 ms fits two channels", form(10e6, 838, true, true), 8380000, 0, 838, false},
        {"1 MHz, 200000 ms, two channels", form(1e6, 200000, true, true), 8388352, 9, 8388, true},
        {"no channel: no frame", form(10e6, 20, false, false), 0, 0, 0, false},
        {"no frequency: no frame, no division", form(0.0, 20, true, true), 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        const BuiltConfig b = buildConfig(c.form);
        // Read at raw offset 0x80, which pins where frameSize sits in the record, not only its
        // name.
        EXPECT_EQ(u32At(b.config, 0x80), c.frameSize) << c.what;
        EXPECT_EQ(b.config.divider, c.divider) << c.what;
        EXPECT_EQ(b.measTimeMs, c.measTime) << c.what;
        EXPECT_EQ(b.measTimeCapped, c.capped) << c.what;
    }
}

TEST(BuildConfig, RecordBytesAsTheModuleApiReadsThem) {
    FormState f = form(1e6, 20, false, true);
    f.range = {3, 4};
    f.mode = {2, 1};
    const BuiltConfig b = buildConfig(f);
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&b.config);
    const struct {
        size_t offset;
        uint8_t value;
    } expected[] = {
        {0x00, 0},    {0x01, 3},    {0x02, 2},             // channel 1: off, ±1 V, own zero
        {0x40, 1},    {0x41, 4},    {0x42, 1},             // channel 2: on, ±0.5 V, AC
        {0x80, 0x20}, {0x81, 0x4E}, {0x82, 0}, {0x83, 0},  // 20000 samples
        {0x88, 7},    {0x89, 1},    {0x8A, 9}, {0x8B, 0}, {0x90, 9}, {0x94, 2},
    };
    for (const auto& e : expected)
        EXPECT_EQ(byteAt(b.config, e.offset), e.value) << std::hex << e.offset;
    // The table lists 12 non-zero bytes, so any further non-zero byte means a field was set that
    // should not be.
    size_t nonZero = 0;
    for (size_t i = 0; i < sizeof b.config; ++i) nonZero += bytes[i] != 0;
    EXPECT_EQ(nonZero, 12u) << "every byte not listed is 0";
    EXPECT_EQ(b.enabledCount, 1);
}

TEST(MeasTime, RescaleKeepsTheSamplesWithinTheSpinBox) {
    const struct {
        int ms;
        double from, to;
        int expected;
    } cases[] = {
        {20, 10e6, 1e6, 200},       {200, 1e6, 10e6, 20},
        {5, 1e6, 10e6, 1},           // 0.5 truncates to 0, raised to the minimum
        {30000, 10e6, 1e6, 200000},  // 300000 held at the maximum
        {20, 0.0, 1e6, 20},          // no frequency to rescale from
        {20, 10e6, 0.0, 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rescaledMeasTime(c.ms, c.from, c.to), c.expected)
            << c.ms << " ms " << c.from << "->" << c.to;
}

TEST(MeasTime, FrameTimeout) {
    EXPECT_EQ(frameTimeoutMs(10e6, 20), 5000);
    // 1e6 / 200000 x 20 = 100, plus 4000. For 838 ms at 10 MHz: 50 x 838 = 41900, plus 4000 gives
    // 45900.
    EXPECT_EQ(frameTimeoutMs(1e6, 20), 4100);
    EXPECT_EQ(frameTimeoutMs(10e6, 838), 45900);
}

}  // namespace
}  // namespace qmb187
