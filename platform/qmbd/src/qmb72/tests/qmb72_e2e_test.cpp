// QMB72API against the simulated QMB72 in an in-process qmbd: the module's identity and its
// mezzanine boards on both modifications, the frequencies of the configured channels against
// their sources, the configurations refused, and every fault switch of the model with the code
// the library gives for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "QMB72API.h"
#include "base/deadline.h"
#include "live_server.h"
#include "qmb72_sim.h"

using qmbtest::LiveServer;

namespace {

constexpr double SPEED = 10.0;  // a 100 ms gate gives a frame every 10 ms

qmbd::BenchSpec bench() {
    qmbd::BenchSpec b;
    std::string error;
    EXPECT_TRUE(qmbd::parseBench(
        "crate R3-72 type 10 firmware 2.3.1.0\n"
        "  slot 2 QMB72 serial 72M-0002 firmware 9 pos1 FC2-LF,SN-A1 pos2 empty pos3 empty "
        "pos4 FC2-HF,SN-A4 pos5 empty pos6 empty pos7 empty pos8 FC2-LF,SN-A8\n"
        "  slot 3 QMB72 serial 72-0003 modification 0 pos1 FC2-LF,SN-IGNORED\n"
        "  slot 5 QMB46 serial 46-0005\n",
        &b, &error))
        << error;
    return b;
}

class Qmb72Bench : public ::testing::Test {
protected:
    Qmb72Bench() : live(bench(), SPEED) {}
    ~Qmb72Bench() override {
        for (auto& m : opened) QMB72_Close(m.get());
    }

    QMB72HANDLE& record() {
        opened.push_back(std::make_unique<QMB72HANDLE>());
        QMB72HANDLE* m = opened.back().get();
        std::memset(m, 0, sizeof *m);
        EXPECT_EQ(QMB72_Init(m), 0);
        return *m;
    }
    int open(QMB72HANDLE& m, int slot) {
        return QMB72_Open(&m, 0x7F000001u, live.port(), "R3-72", slot, "");
    }
    QMB72HANDLE& openedAt(int slot) {
        QMB72HANDLE& m = record();
        EXPECT_EQ(open(m, slot), 0);
        return m;
    }
    void admin(const std::string& command) {
        std::string reply;
        EXPECT_EQ(live.admin(command, &reply), 0) << command << ": " << reply;
    }
    qmbd::Qmb72Sim& sim(int slot) { return *live.server().moduleAs<qmbd::Qmb72Sim>("R3-72", slot); }

    LiveServer live;
    std::vector<std::unique_ptr<QMB72HANDLE>> opened;
};

// Logical channels 1..16 of `channels` (1-based), ±0.1 V on the 10 V range, in `band`.
void configure(QMB72HANDLE& m, const std::vector<int>& channels, int timeMs, int band = 0) {
    const double upper = 0.1, lower = -0.1;
    m.lchannelCount = 0;
    for (int ch : channels)
        m.lchannels[m.lchannelCount++] = QMB72_CreateLChannelEx(ch, &upper, &lower, 0, 1, band);
    m.acqTimeMs = timeMs;
    m.flags = 0;
}

int frameWords(const QMB72HANDLE& m) { return QMB72_FRAME_UNIT_WORDS * m.frameFactor; }

// Receives `frames` whole frames, however long a busy machine takes to bring them: it gives up
// only when a receive of several seconds brings nothing; the words got.
std::vector<uint32_t> receive(QMB72HANDLE& m, int frames) {
    std::vector<uint32_t> words(static_cast<size_t>(frames * frameWords(m)));
    int got = 0;
    while (got < static_cast<int>(words.size())) {
        const int n = QMB72_Recv(&m, words.data() + got, nullptr,
                                 static_cast<int>(words.size()) - got, 10000);
        if (n < 0) {
            ADD_FAILURE() << "receive: " << QMB72_GetErrorString(n);
            break;
        }
        if (n == 0) break;
        got += n;
    }
    words.resize(static_cast<size_t>(got));
    return words;
}

std::string text(const uint8_t* table, int position, int offset) {
    const char* p =
        reinterpret_cast<const char*>(table + position * QMB72_MEZZ_RECORD_SIZE + offset);
    return std::string(p, strnlen(p, 16));
}

TEST_F(Qmb72Bench, OpenNamesTheModuleAndListsItsBoards) {
    struct Case {
        int slot;
        const char* serial;
        int modification;
        std::vector<std::string> names, serials;  // per position, "" for none
    } cases[] = {
        {2,
         "72M-0002",
         1,
         {"FC2-LF", "", "", "FC2-HF", "", "", "", "FC2-LF"},
         {"SN-A1", "", "", "SN-A4", "", "", "", "SN-A8"}},
        // The plain modification: boards without serials; positions 2, 3, 5 and 6 by default.
        {3,
         "72-0003",
         0,
         {"FC2-LF", "FC2-LF", "FC2-LF", "", "FC2-HF", "FC2-HF", "", ""},
         {"", "", "", "", "", "", "", ""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        QMB72HANDLE& m = openedAt(c.slot);
        EXPECT_EQ(QMB72_IsOpened(&m), 0);
        EXPECT_STREQ(m.serial, c.serial);
        EXPECT_EQ(m.modification, c.modification);
        EXPECT_EQ(double{m.inputSpan}, 20.0);  // a copy: the packed field is not aligned
        uint8_t table[QMB72_MEZZ_TABLE_SIZE];
        std::memset(table, 0xAA, sizeof table);
        ASSERT_EQ(QMB72_GetMezzaninesInfo(&m, table), 0);
        for (int p = 0; p < QMB72_POSITIONS; ++p) {
            SCOPED_TRACE(p);
            const uint8_t* r = table + p * QMB72_MEZZ_RECORD_SIZE;
            EXPECT_EQ(r[0] != 0, !c.names[static_cast<size_t>(p)].empty());
            EXPECT_EQ(text(table, p, QMB72_MEZZ_NAME), c.names[static_cast<size_t>(p)]);
            EXPECT_EQ(text(table, p, QMB72_MEZZ_SERIAL), c.serials[static_cast<size_t>(p)]);
            EXPECT_EQ(r[QMB72_MEZZ_CHANNELS], r[0] ? 2 : 0);
        }
        EXPECT_EQ(QMB72_Close(&m), 0);
        EXPECT_EQ(QMB72_IsOpened(&m), QMB72_E_NOT_OPEN);
    }
}

TEST_F(Qmb72Bench, FrequenciesOfTheEnabledChannelsMatchTheirSources) {
    admin("input R3-72 2 1 1234.5");
    admin("input R3-72 2 2 0.5");         // not one whole period in a 100 ms gate: 0 Hz
    admin("input R3-72 2 7 2500000");     // beyond the low band: counted on the high band only
    admin("input R3-72 2 8 50000 0.05");  // below the ±0.1 V thresholds
    admin("input R3-72 2 16 99.25");
    QMB72HANDLE& m = openedAt(2);
    for (int band : {0, 1}) {
        SCOPED_TRACE(band);
        configure(m, {16, 1, 2, 7, 8}, 100, band);
        ASSERT_EQ(QMB72_Config(&m), 0);
        EXPECT_EQ(m.acqTimeMs, 100);
        EXPECT_EQ(m.frameFactor, 1);
        ASSERT_EQ(QMB72_Start(&m), 0);
        const std::vector<uint32_t> words = receive(m, 3);
        ASSERT_EQ(words.size(), 96u);
        std::vector<double> hz(15, -1.0);
        int count = 96;
        ASSERT_EQ(QMB72_ProcessData(&m, words.data(), nullptr, hz.data(), &count), 0);
        ASSERT_EQ(count, 15);
        // Channel order as configured; only the high band passes 2.5 MHz.
        const double expected[] = {99.25, 1234.5, 0.0, band ? 2.5e6 : 0.0, 0.0};
        for (int f = 0; f < 3; ++f)
            for (int i = 0; i < 5; ++i) {
                const double want = expected[i];
                EXPECT_NEAR(hz[static_cast<size_t>(f * 5 + i)], want, want * 1e-6)
                    << "frame " << f << " value " << i;
            }
        ASSERT_EQ(QMB72_Stop(&m), 0);
        EXPECT_FALSE(sim(2).running());
    }
}

TEST_F(Qmb72Bench, TheGateFollowsTheModulesStepsAndTheFrameItsChannels) {
    QMB72HANDLE& m = openedAt(2);
    struct Case {
        int channels, timeMs, gateMs, factor;
    } cases[] = {
        {1, 19, 20, 1}, {6, 14, 10, 1}, {7, 1, 10, 2}, {16, 1000, 1000, 3}, {0, 50, 50, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channels);
        std::vector<int> channels;
        for (int ch = 1; ch <= c.channels; ++ch) channels.push_back(ch);
        configure(m, channels, c.timeMs);
        ASSERT_EQ(QMB72_Config(&m), 0);
        EXPECT_EQ(m.acqTimeMs, c.gateMs);
        EXPECT_EQ(m.frameFactor, c.factor);
    }
    // A 16-channel frame of 96 words gives 16 values; channels on empty positions count nothing.
    configure(m, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, 100);
    ASSERT_EQ(QMB72_Config(&m), 0);
    ASSERT_EQ(QMB72_Start(&m), 0);
    const std::vector<uint32_t> words = receive(m, 1);
    ASSERT_EQ(words.size(), 96u);
    double hz[16];
    int count = 96;
    ASSERT_EQ(QMB72_ProcessData(&m, words.data(), nullptr, hz, &count), 0);
    ASSERT_EQ(count, 16);
    EXPECT_NEAR(hz[0], 1000.0, 1e-3);    // position 1
    EXPECT_EQ(hz[2], 0.0);               // position 2 is empty
    EXPECT_NEAR(hz[7], 8000.0, 8e-3);    // position 4
    EXPECT_NEAR(hz[15], 16000.0, 0.02);  // position 8
}

TEST_F(Qmb72Bench, UnpacedFramesComeAsFastAsTheyAreTakenAndNoneIsLost) {
    admin("pace R3-72 2 unpaced");
    QMB72HANDLE& m = openedAt(2);
    configure(m, {1}, 1000);  // paced, ten frames a second at this speed
    ASSERT_EQ(QMB72_Config(&m), 0);
    ASSERT_EQ(QMB72_Start(&m), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // a client that reads late
    const std::vector<uint32_t> words = receive(m, 60);
    ASSERT_EQ(words.size(), 60u * 32u);
    for (uint32_t f = 0; f < 60; ++f)
        EXPECT_EQ(qmb72_header_counter(words[f * 32]), f) << "frames in order, none dropped";
    std::vector<double> hz(60);
    int count = static_cast<int>(words.size());
    ASSERT_EQ(QMB72_ProcessData(&m, words.data(), nullptr, hz.data(), &count), 0);
    ASSERT_EQ(count, 60);
    for (double v : hz) EXPECT_NEAR(v, 1000.0, 1e-3);
    ASSERT_EQ(QMB72_Stop(&m), 0);
}

TEST_F(Qmb72Bench, RefusedCallsLeaveTheModuleAsItWas) {
    QMB72HANDLE& m = openedAt(2);
    EXPECT_EQ(QMB72_Start(&m), QMB72_E_NOT_CONFIGURED);
    const double upper = 0.1, lower = -0.1;
    struct Case {
        const char* what;
        int count;
        uint32_t word;
        int timeMs, flags;
    } cases[] = {
        {"an invalid channel word", 1, QMB72_CreateLChannelEx(0, &upper, &lower, 0, 1, 0), 100, 0},
        {"seventeen channels", 17, QMB72_CreateLChannelEx(1, &upper, &lower, 0, 1, 0), 100, 0},
        {"no gate time", 1, QMB72_CreateLChannelEx(1, &upper, &lower, 0, 1, 0), 0, 0},
        {"a flag", 1, QMB72_CreateLChannelEx(1, &upper, &lower, 0, 1, 0), 100, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        m.lchannelCount = c.count;
        for (int i = 0; i < QMB72_CHANNELS; ++i) m.lchannels[i] = c.word;
        m.acqTimeMs = c.timeMs;
        m.flags = c.flags;
        EXPECT_EQ(QMB72_Config(&m), QMB72_E_CONFIG);
        EXPECT_EQ(m.configured, 0);
    }
    configure(m, {1}, 100);
    ASSERT_EQ(QMB72_Config(&m), 0);
    ASSERT_EQ(QMB72_Start(&m), 0);
    EXPECT_EQ(QMB72_Config(&m), QMB72_E_BUSY);
    uint8_t table[QMB72_MEZZ_TABLE_SIZE];
    EXPECT_EQ(QMB72_GetMezzaninesInfo(&m, table), QMB72_E_BUSY);
    EXPECT_EQ(QMB72_Start(&m), QMB72_E_BUSY);
    EXPECT_EQ(receive(m, 1).size(), 32u);  // still running
    // Not a QMB72, an empty slot, a firmware file, the slot of an open record.
    QMB72HANDLE& other = record();
    EXPECT_EQ(open(other, 5), QMB72_E_NOT_QMB72);
    EXPECT_EQ(open(other, 9), QMB72_E_NOT_QMB72);
    EXPECT_EQ(QMB72_Open(&other, 0x7F000001u, live.port(), "R3-72", 3, "fw.bin"), QMB72_E_FIRMWARE);
    EXPECT_EQ(open(other, 2), QMB_E_IN_USE);
    EXPECT_EQ(QMB72_IsOpened(&other), QMB72_E_NOT_OPEN);
}

TEST_F(Qmb72Bench, FaultSwitchesGiveTheirErrors) {
    // Boards missing: the table reads them empty, and their channels count nothing.
    admin("fault R3-72 2 missing 4");
    QMB72HANDLE& m = openedAt(2);
    uint8_t table[QMB72_MEZZ_TABLE_SIZE];
    ASSERT_EQ(QMB72_GetMezzaninesInfo(&m, table), 0);
    EXPECT_NE(table[0], 0);
    EXPECT_EQ(table[3 * QMB72_MEZZ_RECORD_SIZE], 0);
    admin("fault R3-72 2 no-boards on");
    ASSERT_EQ(QMB72_GetMezzaninesInfo(&m, table), 0);
    for (int p = 0; p < QMB72_POSITIONS; ++p) EXPECT_EQ(table[p * QMB72_MEZZ_RECORD_SIZE], 0);
    admin("fault R3-72 2 off");
    ASSERT_EQ(QMB72_Close(&m), 0);

    // The self-test fails at the next open only.
    admin("fault R3-72 2 fail-open 1");
    EXPECT_EQ(open(m, 2), QMB72_E_MODULE);
    EXPECT_EQ(QMB72_IsOpened(&m), QMB72_E_NOT_OPEN);
    ASSERT_EQ(open(m, 2), 0);

    // A stall after two frames: the third never comes.
    admin("fault R3-72 2 stall 2");
    configure(m, {1}, 100);
    ASSERT_EQ(QMB72_Config(&m), 0);
    ASSERT_EQ(QMB72_Start(&m), 0);
    EXPECT_EQ(receive(m, 2).size(), 64u);
    uint32_t word = 0;
    EXPECT_EQ(QMB72_Recv(&m, &word, nullptr, 1, 300), 0);
    ASSERT_EQ(QMB72_Stop(&m), 0);

    // The second frame lacks its last word: the words of "frame 2" end in frame 3's header.
    admin("fault R3-72 2 stall off");
    admin("fault R3-72 2 short-frame 2");
    ASSERT_EQ(QMB72_Start(&m), 0);
    const std::vector<uint32_t> words = receive(m, 3);
    ASSERT_EQ(words.size(), 96u);
    double hz[3];
    int count = 32;
    EXPECT_EQ(QMB72_ProcessData(&m, words.data(), nullptr, hz, &count), 0);
    count = 32;
    EXPECT_EQ(QMB72_ProcessData(&m, words.data() + 32, nullptr, hz, &count), QMB72_E_FRAME);
    ASSERT_EQ(QMB72_Stop(&m), 0);

    // The connection dropped while running.
    admin("fault R3-72 2 off");
    ASSERT_EQ(QMB72_Start(&m), 0);
    EXPECT_EQ(receive(m, 1).size(), 32u);
    admin("drop-connections");
    // The words that came before the drop are taken first, however many a busy client has.
    const base::Deadline deadline = base::Deadline::afterMs(60000);
    int rc = 0;
    while (rc >= 0 && !deadline.expired()) rc = QMB72_Recv(&m, &word, nullptr, 1, 100);
    EXPECT_EQ(rc, QMB_E_DISCONNECTED) << QMB72_GetErrorString(rc);
    EXPECT_EQ(QMB72_Close(&m), 0);
}

}  // namespace
