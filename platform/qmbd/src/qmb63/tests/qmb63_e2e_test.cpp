// QMB63API against the simulated QMB63 carrier of an in-process server: the empty-serial crate,
// descriptions, streaming at a divider and the stop behind the data in flight.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "QMB63API.h"
#include "live_server.h"
#include "qmb63_boards.h"

namespace {

constexpr int SLOT = 7;

// The serial the bench gives the carrier in slot 7 of the first crate.
std::string carrierSerial() {
    const qmbd::BenchSpec bench = qmbd::defaultBench();  // kept: the loop reads into it
    for (const qmbd::BenchModule& m : bench.crates[0].modules)
        if (m.slot == SLOT) return m.serial;
    return "";
}

struct Qmb63Bench : ::testing::Test {
    qmbtest::LiveServer server{qmbd::defaultBench(), 8.0};
    QMB63HANDLE m;
    void SetUp() override {
        std::memset(&m, 0, sizeof m);
        ASSERT_EQ(QMB63_Init(&m), 0);
    }
    void TearDown() override { QMB63_Close(&m); }
};

TEST_F(Qmb63Bench, EmptySerialOpensTheFirstCrateAndDescribesTheBoards) {
    ASSERT_EQ(QMB63_Open(&m, 0x7F000001u, server.port(), "", SLOT), 0);
    ASSERT_EQ(QMB63_GetConfig(&m), 0);
    EXPECT_EQ(m.boardMask, 0xEF);  // position 5 empty
    EXPECT_EQ(m.firmwareVersion, 0x0102u);
    ASSERT_EQ(QMB63_GetDescription(&m, QMB63_DESCR_ALL), 0);
    EXPECT_EQ(QMB63_CarrierSerial(&m), carrierSerial());
    const auto boards = qmbd::qmb63::defaultBoards("");
    for (int p = 0; p < 8; ++p) {
        EXPECT_EQ(m.descriptions[p][QMB63_DESCR_ACTIVE], boards[p].mounted ? 1 : 0) << p;
        EXPECT_STREQ(reinterpret_cast<const char*>(m.descriptions[p] + QMB63_DESCR_NAME),
                     boards[p].name.c_str());
    }
}

TEST_F(Qmb63Bench, StreamsTheBoardValuesAndStopsBehindTheData) {
    ASSERT_EQ(QMB63_Open(&m, 0x7F000001u, server.port(), "R3-0001", SLOT), 0);
    ASSERT_EQ(QMB63_GetDescription(&m, QMB63_DESCR_ALL), 0);
    for (int p = 0; p < 8; ++p)
        std::memcpy(m.config[p].calib, m.descriptions[p] + QMB63_DESCR_CALIB, 32);
    EXPECT_EQ(QMB63_CarrierSerial(&m), carrierSerial());  // the copies leave the serial alone
    ASSERT_EQ(server.admin("board R3-0001 7 3 2 -33.25"), 0);
    m.divider = 1;
    ASSERT_EQ(QMB63_SetConfig(&m), 0);
    ASSERT_EQ(QMB63_ADCStart(&m), 0);
    std::vector<uint32_t> words(8 * 100);
    int n = QMB63_Recv(&m, words.data(), nullptr, static_cast<int>(words.size()), 10000);
    ASSERT_EQ(n, 800);
    std::vector<double> v(words.size() * 2);
    ASSERT_EQ(QMB63_ProcessData(&m, words.data(), v.data(), &n, 1, 1), 0);
    ASSERT_EQ(n, 1600);
    EXPECT_NEAR(v[16 * 99 + 0], 2.5, 1e-3);
    EXPECT_NEAR(v[16 * 99 + 5], -33.25, 0.01);
    EXPECT_NEAR(v[16 * 99 + 12], 47.0, 0.01);
    EXPECT_EQ(v[16 * 99 + 8], 0.0);  // no board at position 5
    ASSERT_EQ(QMB63_ADCStop(&m), 0);
    ASSERT_EQ(QMB63_GetConfig(&m), 0);  // answers again after the stop
}

TEST_F(Qmb63Bench, TheSlotOfAnotherModelIsRefused) {
    EXPECT_EQ(QMB63_Open(&m, 0x7F000001u, server.port(), "R3-0001", 9), QMB63_E_NOT_QMB63);
    EXPECT_EQ(QMB63_GetConfig(&m), QMB63_E_NOT_OPEN);
}

}  // namespace
