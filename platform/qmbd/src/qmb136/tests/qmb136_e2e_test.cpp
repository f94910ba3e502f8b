// QMB136API against the simulated QMB136 of an in-process server: configuration, the counted
// self-calibration, the merged resistance, and an open answered "in use".
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "QMB136API.h"
#include "live_server.h"
#include "qmb136_physics.h"

namespace {

constexpr const char* CRATE = "R3-0001";
// Slot 9 of this crate opens as a QMB136, while slot 1 answers as a QMB229 in the last test.
constexpr int SLOT = 9;

struct Qmb136Bench : ::testing::Test {
    // Each test gets its own in-process server, so refusals, inputs and calibration counts set by
    // one test never reach the next.
    qmbtest::LiveServer server{qmbd::defaultBench(), 4.0};
    QMB136HANDLE m;
    void SetUp() override {
        // Init runs on a zeroed record, so no field it leaves alone holds stale bytes.
        std::memset(&m, 0, sizeof m);
        ASSERT_EQ(QMB136_Init(&m), 0);
    }
    // Close runs after every test, including those whose Open failed or was refused.
    void TearDown() override { QMB136_Close(&m); }
    int open() { return QMB136_Open(&m, 0x7F000001u, server.port(), CRATE, SLOT); }
    int calibrations() {
        std::string reply;
        EXPECT_EQ(
            server.admin(std::string("calibrations ") + CRATE + " " + std::to_string(SLOT), &reply),
            0);
        // The reply's leading integer is the count of self-calibrations the server made for this
        // module; atoi yields 0 for a reply that does not start with a number.
        return std::atoi(reply.c_str());
    }
    void configure(const std::vector<int32_t>& entries, int correction) {
        m.channelCount = static_cast<int32_t>(entries.size());
        // Only the first three bytes of each int32 are copied into the table, which on a
        // little-endian host are its low three bytes.
        for (size_t k = 0; k < entries.size(); ++k) std::memcpy(m.channelTable[k], &entries[k], 3);
        m.divider = 2;
        // Mode 2 writes correction 0 with interval 1; any other mode writes correction 1 with
        // interval 0.
        m.correction = correction == 2 ? 0 : 1;
        m.interval = correction == 2 ? 1 : 0;
        ASSERT_EQ(QMB136_SetADC(&m), 0);
    }
    std::vector<double> acquire(int correction) {
        EXPECT_EQ(QMB136_Start(&m), 0);
        // The buffer holds 20 frames of the length SetADC set; with three entries and a
        // frameLength of 4, that is 80 words.
        std::vector<uint32_t> words(static_cast<size_t>(20 * m.frameLength));
        int n = QMB_Recv(&m.crate, words.data(), nullptr, static_cast<int>(words.size()), 5000);
        EXPECT_EQ(n, static_cast<int>(words.size()));
        std::vector<double> values(words.size());
        // ProcessData takes the word count in n and leaves the value count there, so the vector is
        // cut to what it produced.
        EXPECT_EQ(QMB136_ProcessData(&m, words.data(), values.data(), &n, correction, 3), 0);
        values.resize(static_cast<size_t>(n));
        EXPECT_EQ(QMB136_Stop(&m), 0);
        return values;
    }
};

TEST_F(Qmb136Bench, SelfCalibratedVoltageAndResistanceReadTheBench) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(QMB136_GetConfig(&m), 0);
    EXPECT_GT(std::strlen(m.serial), 0u);
    const auto in = qmbd::qmb136::defaultInputs();
    configure({QMB136_CreateLChannel(0, 0, 0), QMB136_CreateLChannel(32, 1, 0),
               QMB136_CreateLChannel(40, 1, 0)},
              2);
    // A frame is one frame mark plus one data word per entry: 1 + 3 = 4.
    EXPECT_EQ(m.frameLength, 4);
    EXPECT_EQ(calibrations(), 0);
    ASSERT_EQ(QMB136_Calibrate(&m), 0);
    EXPECT_EQ(calibrations(), 1);
    auto v = acquire(2);
    // Entries 32 and 40 on input index 1 merge into one resistance, so three entries give two
    // values a frame.
    ASSERT_EQ(v.size(), 40u);  // 20 frames, two values each
    for (size_t k = 0; k < v.size(); k += 2) {
        EXPECT_NEAR(v[k], in.volts[0], 2e-5);
        EXPECT_NEAR(v[k + 1], in.ohms[1], 0.02);
    }
}

TEST_F(Qmb136Bench, AChangedInputAndAStaleCalibrationShow) {
    ASSERT_EQ(open(), 0);
    ASSERT_EQ(QMB136_GetConfig(&m), 0);
    // Input 4 of the admin command is input index 3 of the channel entry below, since the channel
    // indices are zero-based.
    ASSERT_EQ(server.admin(std::string("input ") + CRATE + " 9 4 -1.5"), 0);
    configure({QMB136_CreateLChannel(0, 3, 1)}, 2);
    auto v = acquire(2);  // automatic correction without a self-calibration: the raw error
    ASSERT_FALSE(v.empty());
    EXPECT_GT(std::fabs(v[0] + 1.5), 1e-4);
    ASSERT_EQ(QMB136_Calibrate(&m), 0);
    v = acquire(2);
    EXPECT_NEAR(v[0], -1.5, 2e-5);
}

TEST_F(Qmb136Bench, AnOpenAnsweredInUseLeavesTheModuleUsable) {
    // One refusal for the library's look at the crate (shared, still listed), one for the module.
    ASSERT_EQ(server.admin("refuse-open 2"), 0);
    // Open reports the refusal, yet the record stays open enough for GetConfig, SetADC and an
    // acquisition to succeed.
    EXPECT_EQ(open(), QMB_E_IN_USE);
    EXPECT_EQ(QMB136_GetConfig(&m), 0);
    configure({QMB136_CreateLChannel(0, 0, 0)}, 1);
    EXPECT_FALSE(acquire(1).empty());
}

TEST_F(Qmb136Bench, ConfigurationErrorsComeBackAsCodes) {
    EXPECT_EQ(QMB136_Open(&m, 0x7F000001u, server.port(), CRATE, 1),
              QMB136_E_NOT_QMB136);  // a QMB229
    ASSERT_EQ(open(), 0);
    // With no successful SetADC before, Calibrate and Start both report that the module is not
    // configured.
    m.channelCount = 0;
    EXPECT_EQ(QMB136_SetADC(&m), QMB136_E_CONFIG);
    EXPECT_EQ(QMB136_Calibrate(&m), QMB136_E_NOT_CONFIGURED);
    EXPECT_EQ(QMB136_Start(&m), QMB136_E_NOT_CONFIGURED);
    m.channelCount = 1;
    // A zero divider is refused even with one channel.
    m.divider = 0;
    EXPECT_EQ(QMB136_SetADC(&m), QMB136_E_CONFIG);
}

}  // namespace
