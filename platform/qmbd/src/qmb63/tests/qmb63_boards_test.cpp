// Boards of the simulated QMB63 read back through the module API's conversion: a program that
// copies the calibration doubles reads the boards' values, one that does not reads wrong values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "QMB63API.h"
#include "qmb63_boards.h"
#include "qmb63_protocol.h"

namespace {

using qmbd::qmb63::Board;
using qmbd::qmb63::Boards;

// Writes each board's description image straight into the handle, bypassing the wire, so only the
// API's conversion is tested.
struct Carrier {
    QMB63HANDLE m;
    explicit Carrier(const Boards& boards) {
        std::memset(&m, 0, sizeof m);
        QMB63_Init(&m);
        for (int p = 0; p < 8; ++p) {
            auto d = qmbd::qmb63::descriptionImage(boards[p]);
            std::memcpy(m.descriptions[p], d.data(), d.size());
        }
    }
    ~Carrier() { QMB63_Close(&m); }
    // Packs the codes the simulator would stream into one frame and converts it. The 16 results
    // are ordered by position, then channel: v[2p + ch].
    std::array<double, 16> read(const Boards& boards) {
        uint32_t frame[QMB63_FRAME_WORDS];
        for (int p = 0; p < 8; ++p)
            frame[p] = qmb63_pack_samples(qmbd::qmb63::channelCode(boards[p], 0),
                                          qmbd::qmb63::channelCode(boards[p], 1));
        std::array<double, 16> v{};
        int n = QMB63_FRAME_WORDS;
        EXPECT_EQ(QMB63_ProcessData(&m, frame, v.data(), &n, 1, 1), 0);
        EXPECT_EQ(n, 16);
        return v;
    }
};

TEST(Qmb63Boards, CopiedCalibrationGivesTheBoardValues) {
    const Boards boards = qmbd::qmb63::defaultBoards("63-0001");
    Carrier c(boards);
    for (int p = 0; p < 8; ++p)
        std::memcpy(c.m.config[p].calib, c.m.descriptions[p] + QMB63_DESCR_CALIB, 32);
    auto v = c.read(boards);
    for (int p = 0; p < 8; ++p) {
        for (int ch = 0; ch < 2; ++ch) {
            const Board& b = boards[p];
            const double expected = b.mounted ? b.value[ch] : 0.0;
            // The tolerance is 1.1 code steps of full scale. An unmounted board has full scale 0,
            // so its value must be exactly 0.
            EXPECT_NEAR(v[2 * p + ch], expected, b.fullScale * 1.1 / 32767.0)
                << "position " << p + 1 << " channel " << ch + 1;
        }
    }
}

TEST(Qmb63Boards, WithoutTheCopyTheValuesAreWrong) {
    const Boards boards = qmbd::qmb63::defaultBoards("63-0001");
    Carrier c(boards);
    auto v = c.read(boards);
    // Position 1, channel 1, holds 2.5 V; the uncalibrated value must be off by more than 1.
    EXPECT_GT(std::fabs(v[0] - boards[0].value[0]), 1.0);
    // Identity doubles instead of the board's: off by the board's own error.
    c.m.config[0].calib[0] = 1.0;
    v = c.read(boards);
    EXPECT_GT(std::fabs(v[0] - boards[0].value[0]), 1e-3);
}

TEST(Qmb63Boards, DefaultCarrierHoldsEveryKindAnEmptyPositionAndAnUnknownBoard) {
    const Boards b = qmbd::qmb63::defaultBoards("63-0001");
    EXPECT_FALSE(b[4].mounted);
    EXPECT_EQ(b[0].name.substr(0, 3), b[1].name.substr(0, 3));  // two boards of one type
    int kinds[7] = {};
    // kinds is indexed by kind code; an unmounted board adds 0.
    for (const Board& board : b) kinds[board.kind] += board.mounted;
    for (int k : {QMB63_KIND_VOLT, QMB63_KIND_MILLIVOLT, QMB63_KIND_MILLIAMPERE, QMB63_KIND_OHM,
                  QMB63_KIND_KILOOHM})
        EXPECT_GE(kinds[k], 1) << k;
    auto empty = qmbd::qmb63::descriptionImage(b[4]);
    EXPECT_EQ(empty[QMB63_DESCR_ACTIVE], 0);
}

TEST(Qmb63Boards, BoardsOfABenchLine) {
    struct Case {
        const char* text;
        bool ok;
        int kind;
    } cases[] = {{"IA5-1,A,5,2.5,-1", true, QMB63_KIND_AMPERE},
                 {"empty", true, 0},
                 {"X,W,1,1,1", false, 0},
                 {"X,V,0,1,1", false, 0},
                 {"X,V,10,1", false, 0},
                 {",V,10,1,1", false, 0},
                 {"X,V,10,nan,1", false, 0}};
    for (const Case& c : cases) {
        Board b;
        std::string error;
        EXPECT_EQ(qmbd::qmb63::parseBoard(c.text, "S", &b, &error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(b.kind, c.kind) << c.text;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    std::string error;
    // Position 9 lies outside 1 to 8.
    EXPECT_FALSE(qmbd::qmb63::checkQmb63Setting("pos9", "empty", &error));
    qmbd::BenchModule desc;
    desc.serial = "63-X";
    desc.settings = {{"pos5", "IA5-1,A,5,2.5,-1"}, {"pos1", "empty"}};
    Boards b = qmbd::qmb63::boardsOfSpec(desc);
    // "empty" unmounts the default board at position 1, and pos5 fills the empty position 5.
    EXPECT_FALSE(b[0].mounted);
    EXPECT_EQ(b[4].name, "IA5-1");
    EXPECT_EQ(b[4].value[0], 2.5);
}

}  // namespace
