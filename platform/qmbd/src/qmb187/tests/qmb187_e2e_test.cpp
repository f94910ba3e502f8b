// QMB187API against the simulated QMB187 in an in-process qmbd: the FPGA load, the
// configurations the module refuses, frames in start mode 7 carrying the bench's signals through
// each mode at both sampling rates, the zero measurement, and every fault switch of the model.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QMB187API.h"
#include "live_server.h"
#include "qmb187_physics.h"
#include "qmb187_sim.h"

using qmbtest::LiveServer;

namespace {

constexpr double PI = 3.14159265358979323846;
constexpr const char* CRATE = "R3-187";
constexpr const char* SERIAL = "187-0007";

qmbd::BenchSpec bench() {
    qmbd::BenchSpec b;
    std::string error;
    EXPECT_TRUE(
        qmbd::parseBench("crate R3-187 type 10 firmware 2.3.1.0\n"
                         "  slot 2 QMB187 serial 187-0007 dc1 0.75 amp1 1.5 freq1 1000\n"
                         "  slot 3 QMB187 serial 187-0008 fpga loaded\n",
                         &b, &error))
        << error;
    return b;
}

// The start (0 bytes done) first and once, then the blocks in order.
struct Progress {
    int calls = 0, starts = 0, lastDone = 0, size = 0, lastBlock = -1;
    bool inOrder = true;
    static void record(void* context, int block, int done, int size) {
        auto* p = static_cast<Progress*>(context);
        ++p->calls;
        if (done == 0) {
            p->inOrder = p->inOrder && p->calls == 1 && block == 0;
            ++p->starts;
            p->size = size;
            return;
        }
        p->inOrder = p->inOrder && block == p->lastBlock + 1 && done > p->lastDone;
        p->lastBlock = block;
        p->lastDone = done;
        p->size = size;
    }
};

// A configuration of start mode 7 with the fixed fields at their values.
TQMB187_CONFIG config(uint32_t frameSize, bool ch1, bool ch2, int range = 0, int mode = 0,
                      int divider = QMB187_DIVIDER_10MHZ) {
    TQMB187_CONFIG c;
    std::memset(&c, 0, sizeof c);
    c.channel[0] = {
        static_cast<uint8_t>(ch1), static_cast<uint8_t>(range), static_cast<uint8_t>(mode), {}};
    c.channel[1] = {
        static_cast<uint8_t>(ch2), static_cast<uint8_t>(range), static_cast<uint8_t>(mode), {}};
    c.frameSize = frameSize;
    c.startMode = QMB187_START_SOF;
    c.dataFormat = QMB187_CFG_DATA_FORMAT;
    c.divider = static_cast<uint16_t>(divider);
    c.burstLog2 = QMB187_CFG_WORD90;
    c.frameBuffers = QMB187_CFG_WORD94;
    return c;
}

class Qmb187Bench : public ::testing::Test {
protected:
    Qmb187Bench() : live(bench(), 1.0) {}
    ~Qmb187Bench() override {
        for (auto& m : opened) QMB187_Close(m.get());
    }

    QMB187HANDLE& open(int slot, bool load = true) {
        opened.push_back(std::make_unique<QMB187HANDLE>());
        QMB187HANDLE* m = opened.back().get();
        std::memset(m, 0, sizeof *m);
        EXPECT_EQ(QMB187_Init(m), 0);
        EXPECT_EQ(QMB187_Open(m, 0x7F000001u, live.port(), CRATE, slot), 0);
        if (load && QMB187_FPGAIsLoaded(m) == 1) {
            EXPECT_EQ(QMB187_LoadFPGA(m, "", nullptr, nullptr), 0);
        }
        return *m;
    }
    std::string admin(const std::string& command, int want = 0) {
        std::string reply;
        EXPECT_EQ(live.admin(command, &reply), want) << command << ": " << reply;
        return reply;
    }
    std::shared_ptr<qmbd::Qmb187Sim> sim(int slot) {
        return live.server().moduleAs<qmbd::Qmb187Sim>(CRATE, slot);
    }

    // Takes up to `count` samples, however long a busy machine takes to bring them: it gives up
    // only when a receive of several seconds brings nothing. The count taken, or the error.
    static int receive(QMB187HANDLE& m, uint32_t* words, int count) {
        int got = 0;
        while (got < count) {
            const int n = QMB187_Recv(&m, words + got, nullptr, count - got, PROGRESS_WAIT_MS);
            if (n < 0) return n;
            if (n == 0) break;
            got += n;
        }
        return got;
    }
    // Waits for the next start of frame and takes the frame's words.
    static std::vector<uint32_t> frame(QMB187HANDLE& m, bool expectSof = true) {
        uint32_t event = 0;
        EXPECT_EQ(QMB187_WaitEvent(&m, &event, 0, PROGRESS_WAIT_MS), 0);
        EXPECT_EQ(event, expectSof ? QMB187_EVENT_SOF : 0u);
        std::vector<uint32_t> words(m.frameWords);
        const int n = receive(m, words.data(), static_cast<int>(words.size()));
        EXPECT_EQ(n, static_cast<int>(words.size()));
        words.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return words;
    }
    static constexpr int PROGRESS_WAIT_MS = 10000;

    LiveServer live;
    std::vector<std::unique_ptr<QMB187HANDLE>> opened;
};

TEST_F(Qmb187Bench, FpgaLoadsByBlocksWithProgressAndAForcedFailureLeavesItUnloaded) {
    QMB187HANDLE& m = open(2, false);
    EXPECT_EQ(std::string(m.serial), SERIAL);
    EXPECT_EQ(QMB187_FPGAIsLoaded(&m), 1) << "the bench's FPGA starts unloaded";
    m.config = config(1000, true, false);
    EXPECT_EQ(QMB187_SetADC(&m), QMB187_E_NO_FPGA);
    EXPECT_EQ(QMB187_Start(&m), QMB187_E_NO_FPGA);

    admin("fault R3-187 2 fail-fpga 1");
    Progress failed;
    EXPECT_EQ(QMB187_LoadFPGA(&m, "", &Progress::record, &failed), QMB187_E_FPGA_LOAD);
    EXPECT_EQ(failed.starts, 1) << "a load that fails has started too";
    EXPECT_EQ(failed.size, 64 * 512);
    EXPECT_EQ(QMB187_FPGAIsLoaded(&m), 1);
    EXPECT_EQ(m.fpgaVersion, 0);

    Progress p;
    EXPECT_EQ(QMB187_LoadFPGA(&m, "", &Progress::record, &p), 0);
    EXPECT_EQ(p.calls, 1 + 64);
    EXPECT_EQ(p.starts, 1);
    EXPECT_TRUE(p.inOrder);
    EXPECT_EQ(p.lastDone, 64 * 512);
    EXPECT_EQ(p.size, 64 * 512);
    EXPECT_EQ(m.fpgaVersion, 0x0213);
    EXPECT_EQ(QMB187_FPGAIsLoaded(&m), 0);
    EXPECT_TRUE(sim(2)->fpgaLoaded());

    // The bench line's `fpga loaded` and the admin switch.
    QMB187HANDLE& other = open(3, false);
    EXPECT_EQ(QMB187_FPGAIsLoaded(&other), 0);
    admin("fpga R3-187 3 unloaded");
    EXPECT_EQ(QMB187_FPGAIsLoaded(&other), 1);
}

// A module held by another client refuses the open: the record keeps no half-open channel (which
// would answer "in use" to everything) and opens once the module is free.
TEST_F(Qmb187Bench, AnOpenRefusedAsInUseKeepsNoChannel) {
    QMB187HANDLE m;
    std::memset(&m, 0, sizeof m);
    ASSERT_EQ(QMB187_Init(&m), 0);
    admin("refuse-open 1");
    EXPECT_EQ(QMB187_Open(&m, 0x7F000001u, live.port(), CRATE, 2),
              QMB187_E_CRATE_BASE + QMB_E_IN_USE);
    EXPECT_EQ(m.crate.connection, 0);
    EXPECT_EQ(QMB187_IsOpened(&m), QMB187_E_NOT_OPEN);
    EXPECT_EQ(QMB187_Open(&m, 0x7F000001u, live.port(), CRATE, 2), 0);
    EXPECT_EQ(QMB187_IsOpened(&m), 0);
    EXPECT_EQ(QMB187_Close(&m), 0);
}

TEST_F(Qmb187Bench, ConfigurationsTheModuleRefuses) {
    QMB187HANDLE& m = open(2);
    struct Case {
        const char* what;
        TQMB187_CONFIG c;
        int result;
    };
    std::vector<Case> cases = {
        {"10 MHz, two channels, 20 ms", config(200000, true, true), 0},
        {"1 MHz, channel 2 only", config(1000, false, true, 4, 2, QMB187_DIVIDER_1MHZ), 0},
        {"two channels at the cap", config(QMB187_FRAME_CAP / 2, true, true), 0},
        {"one channel at the cap", config(QMB187_FRAME_CAP, true, false), 0},
        {"two channels one sample past the cap", config(QMB187_FRAME_CAP / 2 + 1, true, true),
         QMB187_E_CONFIG},
        {"no channel", config(1000, false, false), QMB187_E_CONFIG},
        {"no samples", config(0, true, false), QMB187_E_CONFIG},
        {"a divider of 5 MHz", config(1000, true, false, 0, 0, 1), QMB187_E_CONFIG},
        {"range 5", config(1000, true, false, 5), QMB187_E_CONFIG},
        {"mode 3", config(1000, true, false, 0, 3), QMB187_E_CONFIG},
    };
    Case startMode{"start mode 3", config(1000, true, false), QMB187_E_CONFIG};
    startMode.c.startMode = 3;
    Case format{"data format 2", config(1000, true, false), QMB187_E_CONFIG};
    format.c.dataFormat = 2;
    Case buffers{"three frame buffers", config(1000, true, false), QMB187_E_CONFIG};
    buffers.c.frameBuffers = 3;
    cases.push_back(startMode);
    cases.push_back(format);
    cases.push_back(buffers);
    for (const Case& c : cases) {
        m.config = config(500, true, true);
        ASSERT_EQ(QMB187_SetADC(&m), 0);
        m.config = c.c;
        EXPECT_EQ(QMB187_SetADC(&m), c.result) << c.what;
        if (c.result != 0) {
            // The module keeps the configuration it had: a frame of 500 samples on two channels.
            ASSERT_EQ(QMB187_Start(&m), 0) << c.what;
            m.frameWords = 1000;
            EXPECT_EQ(frame(m).size(), 1000u) << c.what;
            EXPECT_EQ(QMB187_Stop(&m), 0);
        }
    }
}

// The value sample `i` of the bench's channel 1 must have: DC + sine, through the mode.
double expected(int mode, double rate, size_t i) {
    const double sine = 1.5 * std::sin(2 * PI * 1000.0 * static_cast<double>(i) / rate);
    return mode == QMB187_MODE_ACDC ? 0.75 + sine : mode == QMB187_MODE_AC ? sine : 0.0;
}

TEST_F(Qmb187Bench, FramesCarryTheSignalThroughEachModeAtBothRates) {
    QMB187HANDLE& m = open(2);
    const struct {
        int mode, divider, range;
        bool two;
    } cases[] = {
        {QMB187_MODE_ACDC, QMB187_DIVIDER_10MHZ, 0, true},
        {QMB187_MODE_ACDC, QMB187_DIVIDER_1MHZ, 1, false},
        {QMB187_MODE_AC, QMB187_DIVIDER_10MHZ, 2, false},
        {QMB187_MODE_AC, QMB187_DIVIDER_1MHZ, 0, true},
        {QMB187_MODE_OWN_ZERO, QMB187_DIVIDER_10MHZ, 4, true},
    };
    const size_t samples = 20000;
    for (const auto& c : cases) {
        const std::string what = "mode " + std::to_string(c.mode) + " divider " +
                                 std::to_string(c.divider) + " range " + std::to_string(c.range);
        m.config = config(samples, true, c.two, c.range, c.mode, c.divider);
        ASSERT_EQ(QMB187_SetADC(&m), 0) << what;
        const double frequency = m.frequency;  // a packed field: read by value
        EXPECT_EQ(frequency, c.divider == 0 ? 10e6 : 1e6);
        ASSERT_EQ(QMB187_Start(&m), 0) << what;
        for (int f = 0; f < 2; ++f) {
            std::vector<uint32_t> words = frame(m);
            ASSERT_EQ(words.size(), samples * (c.two ? 2 : 1)) << what;
            std::vector<double> volts(words.size());
            int count = static_cast<int>(words.size());
            TQMB187_FRAME_STATUS status;
            ASSERT_EQ(QMB187_ProcessData(&m, words.data(), volts.data(), &count, QMB187_PROC_VOLTS,
                                         &status, 0),
                      0);
            EXPECT_EQ(status.status, 0);
            EXPECT_EQ(status.frames, 1u << ((f + 1) & 3)) << "one frame counter per frame";
            const double zero = qmbd::qmb187::zeroOffsetVolts(SERIAL, 0, c.range);
            const double code = qmb187_range_volts(c.range) / QMB187_CODE_FULL_SCALE;
            // Channel 1 first in every set; each frame goes on where the previous one ended.
            const size_t stride = c.two ? 2 : 1;
            for (size_t i : {size_t{0}, size_t{1}, size_t{777}, samples / 2, samples - 1}) {
                EXPECT_EQ(qmb187_sample_channel(words[i * stride]), 0);
                if (c.two) {
                    EXPECT_EQ(qmb187_sample_channel(words[i * stride + 1]), 1);
                }
                const double rate = c.divider == 0 ? 10e6 : 1e6;
                const double want = expected(c.mode, rate, f * samples + i) + zero;
                EXPECT_NEAR(volts[i * stride], want, code * 0.51)
                    << what << " frame " << f << " sample " << i;
            }
        }
        EXPECT_EQ(QMB187_Stop(&m), 0);
    }
}

TEST_F(Qmb187Bench, ZeroMeasurementGivesTheOffsetOfEachChannelAndRange) {
    QMB187HANDLE& m = open(2);
    for (int range = 0; range < QMB187_RANGES; ++range) {
        m.config = config(1000, true, true, range);
        m.config.channel[1].range = static_cast<uint8_t>(QMB187_RANGES - 1 - range);
        ASSERT_EQ(QMB187_MeasAdcZeroOffset(&m, 0), 0);
        const int ranges[2] = {range, QMB187_RANGES - 1 - range};
        for (int ch = 0; ch < 2; ++ch) {
            const double code = qmb187_range_volts(ranges[ch]) / QMB187_CODE_FULL_SCALE;
            EXPECT_NEAR(m.zeroOffset[ch], qmbd::qmb187::zeroOffsetVolts(SERIAL, ch, ranges[ch]),
                        code * 0.51)
                << "channel " << ch << " range " << ranges[ch];
        }
    }
    // Subtracted, the offset leaves the signal alone; measured while running, it is refused.
    m.config = config(1000, true, false, 3);
    ASSERT_EQ(QMB187_MeasAdcZeroOffset(&m, 0), 0);
    ASSERT_EQ(QMB187_SetADC(&m), 0);
    ASSERT_EQ(QMB187_Start(&m), 0);
    EXPECT_EQ(QMB187_MeasAdcZeroOffset(&m, 0), QMB187_E_BUSY);
    std::vector<uint32_t> words = frame(m);
    std::vector<double> volts(words.size());
    int count = static_cast<int>(words.size());
    ASSERT_EQ(QMB187_ProcessData(&m, words.data(), volts.data(), &count,
                                 QMB187_PROC_VOLTS | QMB187_PROC_ZERO, nullptr, 0),
              0);
    EXPECT_NEAR(volts[0], 0.75, 1.5 / QMB187_CODE_FULL_SCALE);
}

TEST_F(Qmb187Bench, FaultSwitches) {
    QMB187HANDLE& m = open(2);
    m.config = config(1000, true, true);
    // Forced failures: each once, then the command works again.
    admin("fault R3-187 2 fail-setadc 1");
    EXPECT_EQ(QMB187_SetADC(&m), QMB187_E_CONFIG);
    ASSERT_EQ(QMB187_SetADC(&m), 0);
    admin("fault R3-187 2 fail-zero 1");
    EXPECT_EQ(QMB187_MeasAdcZeroOffset(&m, 0), QMB187_E_MODULE);
    EXPECT_EQ(QMB187_MeasAdcZeroOffset(&m, 0), 0);
    admin("fault R3-187 2 fail-start 1");
    EXPECT_EQ(QMB187_Start(&m), QMB187_E_MODULE);
    EXPECT_EQ(m.running, 0);

    // No start of frame: the samples come all the same, the event never.
    admin("fault R3-187 2 no-sof on");
    ASSERT_EQ(QMB187_Start(&m), 0);
    uint32_t event = 1;
    EXPECT_EQ(QMB187_WaitEvent(&m, &event, 0, 300), 0);
    EXPECT_EQ(event, 0u) << "a time-out is a success without an event";
    ASSERT_EQ(QMB187_Stop(&m), 0);
    admin("fault R3-187 2 no-sof off");

    // An invalid frame k: that one only is marked.
    admin("fault R3-187 2 invalid-frame 2");
    ASSERT_EQ(QMB187_Start(&m), 0);
    for (int f = 1; f <= 3; ++f) {
        std::vector<uint32_t> words = frame(m);
        std::vector<double> volts(words.size());
        int count = static_cast<int>(words.size());
        TQMB187_FRAME_STATUS status;
        ASSERT_EQ(QMB187_ProcessData(&m, words.data(), volts.data(), &count, QMB187_PROC_CHECK,
                                     &status, 0),
                  0);
        EXPECT_EQ(status.status, f == 2 ? 2 : 0) << "frame " << f;
    }
    ASSERT_EQ(QMB187_Stop(&m), 0);

    // A stall after N words: the frame ends short and nothing follows.
    admin("fault R3-187 2 off");
    admin("fault R3-187 2 stall 1500");
    ASSERT_EQ(QMB187_Start(&m), 0);
    std::vector<uint32_t> words(4000);
    EXPECT_EQ(receive(m, words.data(), 1500), 1500);
    EXPECT_EQ(QMB187_Recv(&m, words.data(), nullptr, 4000, 300), 0) << "nothing after the stall";
    ASSERT_EQ(QMB187_Stop(&m), 0);
    admin("fault R3-187 2 off");

    // A dropped connection: once the words that came before the drop are taken, the receive
    // fails with the crate API's code, and so does every call after it, with the reason (not
    // "module is not open"). A busy client may have many words waiting.
    ASSERT_EQ(QMB187_Start(&m), 0);
    admin("drop-connections");
    int n = 0;
    const auto drained = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (n >= 0 && std::chrono::steady_clock::now() < drained)
        n = QMB187_Recv(&m, words.data(), nullptr, 4000, 100);
    const int lost = QMB187_E_CRATE_BASE + QMB_E_DISCONNECTED;
    EXPECT_EQ(n, lost) << "the receive fails";
    EXPECT_EQ(QMB187_WaitEvent(&m, &event, 0, 100), lost);
    EXPECT_EQ(QMB187_Stop(&m), lost);
    EXPECT_EQ(QMB187_IsOpened(&m), QMB187_E_NOT_OPEN);

    // Refused commands name their usage.
    admin("fault R3-187 2 stall many", -1);
    admin("fault R3-187 2 fail-start -1", -1);
    admin("signal R3-187 2 3 0 0 0 0", -1);
    admin("pace R3-187 2 fast", -1);
}

TEST_F(Qmb187Bench, SignalAndPaceCommandsTakeEffectAtTheNextStart) {
    QMB187HANDLE& m = open(2);
    m.config = config(2000, false, true, 1, QMB187_MODE_ACDC, QMB187_DIVIDER_1MHZ);
    ASSERT_EQ(QMB187_SetADC(&m), 0);
    admin("signal R3-187 2 2 -1.25 0 0 0.01");
    admin("pace R3-187 2 unpaced");
    ASSERT_EQ(QMB187_Start(&m), 0);
    std::vector<uint32_t> words = frame(m);
    std::vector<double> volts(words.size());
    int count = static_cast<int>(words.size());
    ASSERT_EQ(
        QMB187_ProcessData(&m, words.data(), volts.data(), &count, QMB187_PROC_VOLTS, nullptr, 0),
        0);
    double sum = 0, sq = 0;
    for (double v : volts) sum += v;
    const double mean = sum / count;
    for (double v : volts) sq += (v - mean) * (v - mean);
    EXPECT_NEAR(mean, -1.25 + qmbd::qmb187::zeroOffsetVolts(SERIAL, 1, 1), 2e-3);
    EXPECT_NEAR(std::sqrt(sq / count), 0.01, 1.5e-3);
    ASSERT_EQ(QMB187_Stop(&m), 0);
}

// At the frame cap the module holds a frame while the client is busy, and nothing is lost: every
// frame arrives whole, its samples all of one frame.
TEST_F(Qmb187Bench, FramesAtTheCapArriveWholeFromASlowClient) {
    QMB187HANDLE& m = open(2);
    admin("pace R3-187 2 unpaced");
    m.config = config(QMB187_FRAME_CAP, true, false);
    ASSERT_EQ(QMB187_SetADC(&m), 0);
    ASSERT_EQ(QMB187_Start(&m), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    for (int f = 1; f <= 3; ++f) {
        std::vector<uint32_t> words = frame(m);
        ASSERT_EQ(words.size(), QMB187_FRAME_CAP) << "frame " << f;
        std::vector<double> volts(words.size());
        int count = static_cast<int>(words.size());
        TQMB187_FRAME_STATUS status;
        ASSERT_EQ(QMB187_ProcessData(&m, words.data(), volts.data(), &count, QMB187_PROC_CHECK,
                                     &status, 0),
                  0);
        EXPECT_EQ(status.status, 0) << "frame " << f;
        EXPECT_EQ((m.crate.flags & QMB_FLAG_OVERFLOW), 0u) << "frame " << f;
        if (f == 1) std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    }
    ASSERT_EQ(QMB187_Stop(&m), 0);
}

}  // namespace
