// qmb58api against the simulated QMB58 in an in-process qmbd: the module's description, readings
// of every input kind in both formats with their overload marks, the configurations the module
// refuses, and the fault switches of the model.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "live_server.h"
#include "qmb58_protocol.h"
#include "qmb58_sim.h"
#include "qmb58api.h"

using qmbtest::LiveServer;

namespace {

// Slot 2 is a second modification (the default) with firmware 7; slot 3 is a first modification
// with the default firmware 3.
qmbd::BenchSpec benchWithFirstModification() {
    qmbd::BenchSpec bench;
    std::string error;
    EXPECT_TRUE(
        qmbd::parseBench("crate R3-58 type 10 firmware 2.3.1.0\n"
                         "  slot 2 QMB58 serial 58-TWO firmware 7\n"
                         "  slot 3 QMB58 serial 58-ONE modification 1\n",
                         &bench, &error))
        << error;
    return bench;
}

class Qmb58Bench : public ::testing::Test {
protected:
    Qmb58Bench() : live(benchWithFirstModification()) {}
    // This runs even when a test ends early on a failed ASSERT, so every opened handle is closed.
    ~Qmb58Bench() override {
        for (auto& m : opened) QMB58_Close(m.get());
    }

    QMB58HANDLE& open(int slot) {
        // Handles sit behind unique_ptr, so the reference open returns stays valid as the vector
        // grows.
        opened.push_back(std::make_unique<QMB58HANDLE>());
        QMB58HANDLE* m = opened.back().get();
        std::memset(m, 0, sizeof *m);
        EXPECT_EQ(QMB58_Init(m), 0);
        EXPECT_EQ(QMB58_Open(m, 0x7F000001u, live.port(), "R3-58", slot), 0);
        EXPECT_EQ(QMB58_GetConfig(m), 0);
        return *m;
    }
    // want is the admin command's expected result: 0 when accepted, -1 when refused in the tests
    // below.
    std::string admin(const std::string& command, int want = 0) {
        std::string reply;
        EXPECT_EQ(live.admin(command, &reply), want) << command << ": " << reply;
        return reply;
    }

    LiveServer live;
    std::vector<std::unique_ptr<QMB58HANDLE>> opened;
};

// Only channel `ch` enabled, everything else at rest.
void configureOne(QMB58HANDLE& m, int ch, int freqCode, int format, int range, bool ac, bool icp,
                  bool test, bool current10mA = true) {
    m.freqCode = static_cast<uint8_t>(freqCode);
    m.dataFormat = static_cast<uint8_t>(format);
    m.currentSource = current10mA ? 1 : 0;
    m.testModes = test ? 1 : 0;
    for (int k = 0; k < 4; ++k) {
        // All four channels get the same range, coupling and ICP mode; only enabled differs, so
        // callers can enable more channels afterwards.
        m.ch[k].enabled = k == ch;
        m.ch[k].rangeCode = static_cast<uint8_t>(range);
        m.ch[k].acCoupling = ac;
        m.ch[k].icpMode = icp;
    }
}

// Takes up to `count` words, however long a busy machine takes to bring them: it gives up only
// when a receive of several seconds brings nothing. The count taken, or the error.
int receive(QMB58HANDLE& m, uint32_t* words, int count) {
    int got = 0;
    while (got < count) {
        const int n = QMB58_Recv(&m, words + got, nullptr, count - got, 10000);
        if (n < 0) return n;
        // A receive that brings nothing within its 10 s ends the loop with the short count.
        if (n == 0) break;
        got += n;
    }
    return got;
}

// Starts, takes `samples` samples (whole sets), stops; values and marks out.
void acquire(QMB58HANDLE& m, int samples, std::vector<double>* values,
             std::vector<uint32_t>* marks) {
    ASSERT_EQ(QMB58_Start(&m), 0);
    EXPECT_NE(m.running, 0);
    const int wps = qmb58_words_per_sample(m.dataFormat);
    // Words per sample from the format, so the buffer holds exactly `samples` codes.
    std::vector<uint32_t> words(static_cast<size_t>(samples * wps));
    const int got = receive(m, words.data(), static_cast<int>(words.size()));
    ASSERT_GE(got, 0);
    // Stopping before the count check leaves the module idle even after a short read.
    ASSERT_EQ(QMB58_Stop(&m), 0);
    EXPECT_EQ(m.running, 0);
    ASSERT_EQ(got, static_cast<int>(words.size()));
    values->assign(static_cast<size_t>(samples), 0.0);
    marks->assign(static_cast<size_t>(samples), 0);
    int count = got;
    ASSERT_EQ(QMB58_ProcessData(&m, words.data(), values->data(), &count, 7, marks->data()), 0);
    ASSERT_EQ(count, samples);
}

TEST_F(Qmb58Bench, OpenReadsTheModulesDescription) {
    QMB58HANDLE& two = open(2);
    EXPECT_STREQ(two.serial, "58-TWO");
    EXPECT_EQ(two.firmwareVersion, 7);
    EXPECT_NE(two.modification, 0);
    EXPECT_EQ(QMB58_IsOpened(&two), 0);
    QMB58HANDLE& one = open(3);
    EXPECT_STREQ(one.serial, "58-ONE");
    EXPECT_EQ(one.firmwareVersion, 3) << "the default";
    EXPECT_EQ(one.modification, 0);
}

TEST_F(Qmb58Bench, ReadingsOfEveryInputKindInBothFormats) {
    QMB58HANDLE& m = open(2);
    struct Case {
        const char* what;
        std::string signal;  // DC AMP FREQ of input 2
        int format, range;
        bool ac, icp, test, current10mA;
        double want, tolerance;
        bool overload;
    };
    // Expected values follow the physics: own zero of channel 1 is 0.0001*(1+1) = 0.0002 V and the
    // ICP test is 0.00286*50 = 0.143 V. The positive end of scale sits one code below 2 V, so it
    // reads 2.0 within 1e-6, while -12 V clips to exactly -10 V.
    const Case cases[] = {
        {"differential DC, 20 bit, ±10 V", "3.3 0 0", QMB58_FORMAT_20BIT, 1, false, false, false,
         true, 3.3, 2e-5, false},
        {"differential DC, 24 bit, ±2 V", "-1.25 0 0", QMB58_FORMAT_24BIT, 0, false, false, false,
         true, -1.25, 1e-6, false},
        {"AC coupling cuts the DC", "1.5 0 0", QMB58_FORMAT_24BIT, 0, true, false, false, true, 0.0,
         1e-6, false},
        {"an ICP sensor's bias never shows", "1.5 0 0", QMB58_FORMAT_20BIT, 1, false, true, false,
         true, 0.0, 2e-5, false},
        {"own zero of input 2", "1.5 0 0", QMB58_FORMAT_24BIT, 0, false, false, true, true, 0.0002,
         1e-6, false},
        {"ICP test at 2.86 mA", "1.5 0 0", QMB58_FORMAT_24BIT, 0, false, true, true, false, 0.143,
         1e-6, false},
        {"beyond ±2 V: end of scale, marked", "3.0 0 0", QMB58_FORMAT_24BIT, 0, false, false, false,
         true, 2.0, 1e-6, true},
        {"beyond -10 V in 20 bit, marked", "-12 0 0", QMB58_FORMAT_20BIT, 1, false, false, false,
         true, -10.0, 1e-9, true},
    };
    for (const Case& c : cases) {
        // configureOne's channel index 1 is input 2, the one this signal command sets.
        admin("signal R3-58 2 2 " + c.signal);
        configureOne(m, 1, 9, c.format, c.range, c.ac, c.icp, c.test, c.current10mA);
        ASSERT_EQ(QMB58_SetADC(&m), 0) << c.what;
        // Rate code 9 gives every case 4882.8125 Hz.
        EXPECT_DOUBLE_EQ(m.adcRate, 4882.8125);
        std::vector<double> v;
        std::vector<uint32_t> marks;
        acquire(m, 64, &v, &marks);
        for (size_t i = 0; i < v.size(); ++i) {
            ASSERT_NEAR(v[i], c.want, c.tolerance) << c.what << " sample " << i;
            ASSERT_EQ(marks[i] != 0, c.overload) << c.what << " sample " << i;
        }
    }
}

TEST_F(Qmb58Bench, ASineKeepsItsAmplitudeAndChannelsKeepTheirOrder) {
    QMB58HANDLE& m = open(2);
    admin("signal R3-58 2 1 0.25 1.0 100");
    admin("signal R3-58 2 4 -0.5 0 0");
    configureOne(m, 0, 13, QMB58_FORMAT_24BIT, 0, false, false, false);  // 1220.7 Hz
    m.ch[3].enabled = 1;
    ASSERT_EQ(QMB58_SetADC(&m), 0);
    std::vector<double> v;
    std::vector<uint32_t> marks;
    // Samples alternate between channel 0 and channel 3, the enabled ones in ascending order.
    acquire(m, 2 * 1221, &v, &marks);  // one second of both
    double lo = 1e9, hi = -1e9, sum4 = 0;
    for (size_t k = 0; k < v.size(); k += 2) {
        lo = std::min(lo, v[k]);
        hi = std::max(hi, v[k]);
        sum4 += v[k + 1];
    }
    // The expected ends are DC plus and minus the amplitude, 1.25 and -0.75. One second spans
    // about 100 periods, so some samples fall within 1e-3 of each peak.
    EXPECT_NEAR(hi, 1.25, 1e-3);
    EXPECT_NEAR(lo, -0.75, 1e-3);
    EXPECT_NEAR(sum4 / (v.size() / 2), -0.5, 1e-6);
}

TEST_F(Qmb58Bench, ConfigurationsTheModuleRefuses) {
    QMB58HANDLE& two = open(2);
    QMB58HANDLE& one = open(3);
    struct Case {
        const char* what;
        QMB58HANDLE* m;
        int freqCode, format, channels;
        bool icpOnFirst;
        int rc;
    };
    // The limit depends on format and rate code: three 24-bit channels are too many at code 0, and
    // four at code 1, but four pass at code 2.
    const Case cases[] = {
        {"three channels, 24 bit, fastest rate", &two, 0, 1, 3, false, QMB58_E_CHANNEL_LIMIT},
        {"four channels, 24 bit, code 1", &two, 1, 1, 4, false, QMB58_E_CHANNEL_LIMIT},
        {"four channels, 24 bit, code 2", &two, 2, 1, 4, false, 0},
        {"no channel", &two, 5, 0, 0, false, QMB58_E_NO_CHANNEL},
        {"ICP on a first modification", &one, 5, 0, 1, true, QMB58_E_NO_ICP},
        {"ICP on a second modification", &two, 5, 0, 1, true, 0},
    };
    for (const Case& c : cases) {
        configureOne(*c.m, 0, c.freqCode, c.format, 1, false, c.icpOnFirst, false);
        for (int k = 0; k < 4; ++k) c.m->ch[k].enabled = k < c.channels;
        EXPECT_EQ(QMB58_SetADC(c.m), c.rc) << c.what;
    }
    // The module takes only four bits of rate code from CONFIG, so 16 has no code of its own
    // there.
    two.freqCode = 16;
    EXPECT_EQ(QMB58_SetADC(&two), QMB58_E_CONFIG) << "no such frequency code";
}

TEST_F(Qmb58Bench, ARefusedConfigurationLeavesTheLastOneInForce) {
    QMB58HANDLE& m = open(2);
    // START before any accepted APPLY is refused as not configured.
    EXPECT_EQ(QMB58_Start(&m), QMB58_E_NOT_CONFIGURED);
    configureOne(m, 0, 9, 0, 1, false, false, false);
    ASSERT_EQ(QMB58_SetADC(&m), 0);
    admin("fail-setadc R3-58 2 1");
    configureOne(m, 1, 3, 1, 0, false, false, false);
    // The switch refuses this otherwise valid setting, and the applied one of code 9 stays in
    // force.
    EXPECT_EQ(QMB58_SetADC(&m), QMB58_E_REFUSED);
    EXPECT_DOUBLE_EQ(m.adcRate, qmb58_rate_hz(9)) << "the rate of the configuration in force";
    EXPECT_EQ(QMB58_SetADC(&m), 0) << "the switch took one configuration only";
    EXPECT_DOUBLE_EQ(m.adcRate, qmb58_rate_hz(3));
}

TEST_F(Qmb58Bench, AStallCanLeaveAPartialSampleSet) {
    QMB58HANDLE& m = open(2);
    configureOne(m, 0, 9, QMB58_FORMAT_24BIT, 1, false, false, false);
    // Two 24-bit channels make four words per set, so a budget of 6 is one set and half of the
    // next.
    m.ch[1].enabled = 1;  // four words per set
    ASSERT_EQ(QMB58_SetADC(&m), 0);
    admin("stall R3-58 2 6");
    ASSERT_EQ(QMB58_Start(&m), 0);
    std::vector<uint32_t> words(64);
    EXPECT_EQ(receive(m, words.data(), 6), 6);
    EXPECT_EQ(QMB58_Recv(&m, words.data(), nullptr, 64, 300), 0)
        << "one set and half of the next, then nothing";
    EXPECT_EQ(QMB58_Stop(&m), 0);
    admin("stall R3-58 2 off");
    // These must be refused: a budget that is not a number, input 5, and a DC that is not a
    // number.
    admin("stall R3-58 2 x", -1);
    admin("signal R3-58 2 5 0 0 0", -1);
    admin("signal R3-58 2 1 nan 0 0", -1);
}

TEST_F(Qmb58Bench, CommandsWhileStreamingAreRefusedAndAStopDropsTheStream) {
    QMB58HANDLE& m = open(2);
    // Rate code 0 with all four channels, so data is flowing when the SetADC calls arrive.
    configureOne(m, 0, 0, 0, 1, false, false, false);
    for (int k = 0; k < 4; ++k) m.ch[k].enabled = 1;
    ASSERT_EQ(QMB58_SetADC(&m), 0);
    ASSERT_EQ(QMB58_Start(&m), 0);
    EXPECT_EQ(QMB58_SetADC(&m), QMB58_E_BUSY) << "refused by the library";
    // With the library's flag cleared, the command reaches the module, which answers busy.
    m.running = 0;  // ask the module itself
    EXPECT_EQ(QMB58_SetADC(&m), QMB58_E_BUSY) << "refused by the module";
    m.running = 1;
    ASSERT_EQ(QMB58_Stop(&m), 0);
    uint32_t w[16];
    // STOP drops the queued data, so nothing arrives within 100 ms.
    EXPECT_EQ(QMB58_Recv(&m, w, nullptr, 16, 100), 0) << "nothing after the stop";
}

}  // namespace
