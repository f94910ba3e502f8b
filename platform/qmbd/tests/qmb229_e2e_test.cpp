// The QMB229 module API against the simulated QMB229 in qmbd, with the GS-08 simulator driving
// the inputs: EEPROM and CRC, acquisition, serial number, interface test, and the readings: an
// uncalibrated module reads the source with its modelled gain and offset errors, a calibrated
// one reads it true.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <thread>
#include <vector>

#include "QMB229API.h"
#include "gs08sim/gs08sim.h"
#include "live_server.h"
#include "qmb229_protocol.h"
#include "qmb229_sim.h"
#include "qmbd/gs08_wiring.h"

using qmbtest::LiveServer;

namespace {

uint16_t crcOf(const std::vector<uint8_t>& bytes, int size) {
    uint16_t crc = 0;
    for (int i = 0; i < size; ++i) crc = qmb229_crc16_update(crc, bytes[static_cast<size_t>(i)]);
    return crc;
}

class Qmb229Bench : public ::testing::Test {
protected:
    Qmb229Bench()
        : live(qmbd::defaultBench(), 20.0), gs08(std::make_shared<gs08sim::Instrument>()) {
        qmbd::attachGs08(live.server(), gs08);
    }
    ~Qmb229Bench() override {
        closeAll();
        qmbd::detachGs08(live.server(), *gs08);
    }

    // A module record owned by the fixture (it outlives the test body), opened on the bench.
    QMB229HANDLE& open(const char* crate, int slot) {
        opened.push_back(std::make_unique<QMB229HANDLE>());
        QMB229HANDLE* m = opened.back().get();
        EXPECT_EQ(QMB229_Init(m), 0);
        EXPECT_EQ(QMB229_Open(m, 0x7F000001u, live.port(), crate, slot, "QMB229.bio"), 0)
            << crate << " " << slot;
        return *m;
    }
    void closeAll() {
        for (auto& m : opened) QMB229_Close(m.get());
        opened.clear();
    }

    // The GS-08 slow-DAC source on its 250 mV range; returns the voltage really at its output.
    double setSource(double mv) {
        auto image = gs08->configImage();
        image[gs08sim::cfg::SDAC_RANGE] = 2;
        double code = std::round((mv / 250.0 + 1.0) / 2.0 * 65535.0);
        uint16_t c = static_cast<uint16_t>(std::clamp(code, 0.0, 65535.0));
        image[gs08sim::cfg::SDAC_CODE] = static_cast<uint8_t>(c);
        image[gs08sim::cfg::SDAC_CODE + 1] = static_cast<uint8_t>(c >> 8);
        gs08->setConfigImage(image);
        return gs08->sdacOutputVolts() * 1000.0;
    }

    // One-shot reading of all eight channels on `range`: mean of `sets` sample sets, mV.
    std::vector<double> readAll(QMB229HANDLE* m, int range, int factory, int reference,
                                int sets = 5) {
        m->size = QMB229_RECORD_SIZE;
        m->acquisitionMode = 2;
        m->reserved44 = 0;
        m->useFactoryCoeffs = factory;
        m->reference = reference;
        m->ignoreOffset = 0;
        m->channelCount = 8;
        for (int c = 0; c < 8; ++c) m->channelTable[c] = QMB229_CreateLChannel(c + 1, range);
        EXPECT_EQ(QMB229_SetADC(m), 0);
        EXPECT_EQ(QMB229_Start(m), 0);
        std::vector<uint32_t> words(static_cast<size_t>(16 * sets));
        int got = QMB229_Recv(m, words.data(), nullptr, static_cast<int>(words.size()), 5000);
        EXPECT_EQ(got, static_cast<int>(words.size()));
        std::vector<double> volts(words.size() / 2);
        int count = got;
        EXPECT_EQ(QMB229_ProcessData(m, words.data(), volts.data(), &count, 1), 0);
        EXPECT_EQ(QMB229_Stop(m), 0);
        std::vector<double> mean(8, 0.0);
        for (int j = 0; j < count; ++j)
            mean[static_cast<size_t>(j % 8)] += 1000.0 * volts[static_cast<size_t>(j)];
        for (auto& v : mean) v /= std::max(1, count / 8);
        return mean;
    }

    std::vector<uint8_t> readEeprom(QMB229HANDLE* m, int address, int size) {
        std::vector<uint8_t> bytes(static_cast<size_t>(size));
        EXPECT_EQ(QMB229_ReadEeprom(m, address, bytes.data(), size), 0);
        return bytes;
    }

    // The CRC step of every EEPROM change: compute over the image up to its CRC word, store it.
    void writeCrc(QMB229HANDLE* m) {
        int at = qmb229_crc_address(m->moduleType);
        auto image = readEeprom(m, 0, at);
        uint16_t crc = crcOf(image, at);
        uint8_t two[2] = {static_cast<uint8_t>(crc), static_cast<uint8_t>(crc >> 8)};
        ASSERT_EQ(QMB229_WriteEeprom(m, at, two, 2), 0);
    }

    LiveServer live;
    std::shared_ptr<gs08sim::Instrument> gs08;
    std::vector<std::unique_ptr<QMB229HANDLE>> opened;
};

TEST_F(Qmb229Bench, OpenFillsTypeAndSerial) {
    struct Case {
        const char* crate;
        int slot;
        int type;
        const char* serial;
    } cases[] = {{"R3-0001", 1, 1, "229M1-0001"},
                 {"R3-0001", 3, 0, "229M3-0003"},
                 {"W7-0001", 1, 2, "229M2-0101"}};
    for (const auto& c : cases) {
        QMB229HANDLE m;
        ASSERT_EQ(QMB229_Init(&m), 0);
        ASSERT_EQ(QMB229_Open(&m, 0x7F000001u, live.port(), c.crate, c.slot, "QMB229.bio"), 0)
            << c.crate;
        EXPECT_EQ(m.moduleType, c.type);
        EXPECT_STREQ(m.serial, c.serial);
        EXPECT_EQ(reinterpret_cast<uint8_t*>(&m)[26],
                  c.slot);  // the slot where the program reads it
        EXPECT_EQ(QMB229_IsOpened(&m), 0);
        QMB229HANDLE second;
        ASSERT_EQ(QMB229_Init(&second), 0);
        EXPECT_EQ(QMB229_Open(&second, 0x7F000001u, live.port(), c.crate, c.slot, "QMB229.bio"),
                  QMB_E_IN_USE);
        EXPECT_EQ(QMB229_Close(&m), 0);
        EXPECT_NE(QMB229_IsOpened(&m), 0);
    }
    QMB229HANDLE other;
    ASSERT_EQ(QMB229_Init(&other), 0);
    EXPECT_EQ(QMB229_Open(&other, 0x7F000001u, live.port(), "R3-0001", 5, "QMB229.bio"),
              QMB229_E_NOT_QMB229);
    // A crate shared with another client (its open answers -10) still lists its slots, so the
    // module in it opens.
    ASSERT_EQ(live.admin("refuse-open 1"), 0);
    QMB229HANDLE shared;
    ASSERT_EQ(QMB229_Init(&shared), 0);
    EXPECT_EQ(QMB229_Open(&shared, 0x7F000001u, live.port(), "R3-0001", 1, "QMB229.bio"), 0);
    EXPECT_EQ(QMB229_Close(&shared), 0);
}

TEST_F(Qmb229Bench, UncalibratedPresetHasIdentityCodesAndAValidCrc) {
    for (auto where : {std::make_pair("R3-0001", 3), std::make_pair("R3-0001", 1)}) {
        QMB229HANDLE& m = open(where.first, where.second);
        const int size = qmb229_eeprom_size(m.moduleType), at = qmb229_crc_address(m.moduleType);
        EXPECT_EQ(m.eepromSize, size);
        auto image = readEeprom(&m, 0, size);
        EXPECT_EQ(image[static_cast<size_t>(at)] | image[static_cast<size_t>(at) + 1] << 8,
                  crcOf(image, at));
        for (int set : m.moduleType == 0 ? std::vector<int>{1} : std::vector<int>{1, 0}) {
            int rec = qmb229_record_address(set, 6, 5);
            EXPECT_EQ(image[rec] | image[rec + 1] << 8 | image[rec + 2] << 16, 0x800000);
            EXPECT_EQ(image[rec + 3] | image[rec + 4] << 8 | image[rec + 5] << 16,
                      QMB229_SCALE_UNIT);
        }
        double ref;
        std::memcpy(&ref, &image[QMB229_EE_REF], 8);
        EXPECT_DOUBLE_EQ(ref, 5000.0);
    }
}

TEST_F(Qmb229Bench, EepromWriteWithCrcSurvivesARestart) {
    {
        QMB229HANDLE& small = open("R3-0001", 3);
        QMB229HANDLE& large = open("W7-0001", 1);
        const uint8_t abc[] = {'a', 'b', 'c'};
        for (QMB229HANDLE* m : {&small, &large}) {
            ASSERT_EQ(QMB229_WriteEeprom(m, 0, abc, 3), 0);
            writeCrc(m);
            auto back = readEeprom(m, 0, 3);
            EXPECT_EQ(back, std::vector<uint8_t>(abc, abc + 3));
        }
        EXPECT_EQ(QMB229_ReadEeprom(&small, 510, nullptr, 2), QMB229_E_PARAM);
        uint8_t two[2];
        EXPECT_EQ(QMB229_ReadEeprom(&small, 511, two, 2), QMB229_E_ADDRESS);  // beyond 512 bytes
        EXPECT_EQ(QMB229_ReadEeprom(&large, 4094, two, 2), 0);
        closeAll();
    }
    qmbd::detachGs08(live.server(), *gs08);
    live.restart();
    qmbd::attachGs08(live.server(), gs08);
    QMB229HANDLE& small = open("R3-0001", 3);
    QMB229HANDLE& large = open("W7-0001", 1);
    auto s = readEeprom(&small, 0, 512);
    auto l = readEeprom(&large, 0, 4096);
    EXPECT_EQ(std::string(s.begin(), s.begin() + 3), "abc");
    EXPECT_EQ(s[510] | s[511] << 8, crcOf(s, 510));
    EXPECT_EQ(l[4094] | l[4095] << 8, crcOf(l, 4094));
}

TEST_F(Qmb229Bench, FailedEepromWriteLeavesTheContent) {
    QMB229HANDLE& m = open("R3-0001", 1);
    auto before = readEeprom(&m, 0, 16);
    ASSERT_EQ(live.admin("fail-eeprom-write 1"), 0);
    const uint8_t junk[4] = {1, 2, 3, 4};
    EXPECT_EQ(QMB229_WriteEeprom(&m, 0, junk, 4), QMB229_E_EEPROM_WRITE);
    EXPECT_EQ(readEeprom(&m, 0, 16), before);
    EXPECT_EQ(QMB229_WriteEeprom(&m, 0, junk, 4), 0);

    // A fault behind a write that goes through: the first write stays, the second fails.
    ASSERT_EQ(live.admin("fail-eeprom-write 1 after 1"), 0);
    const uint8_t other[4] = {5, 6, 7, 8};
    EXPECT_EQ(QMB229_WriteEeprom(&m, 4, other, 4), 0);
    EXPECT_EQ(QMB229_WriteEeprom(&m, 0, other, 4), QMB229_E_EEPROM_WRITE);
    auto now = readEeprom(&m, 0, 8);
    EXPECT_EQ(std::vector<uint8_t>(now.begin(), now.begin() + 4),
              std::vector<uint8_t>(junk, junk + 4));
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + 4, now.end()),
              std::vector<uint8_t>(other, other + 4));
    EXPECT_EQ(QMB229_WriteEeprom(&m, 0, other, 4), 0);
}

// An exchange whose receive fails or is cut short while the module is slow to answer: the
// answers it still owes are waited for, so the first operation after it gets its own answers,
// however long after the failure the late ones come.
TEST_F(Qmb229Bench, TheFirstOperationAfterAFailedExchangeIsNotMisledByItsLateAnswers) {
    struct Case {
        const char* fault;
        bool write;  // else a read fails
        int failure;
    } cases[] = {
        {"fail-recv 1 error", true, QMB_E_SERVER},
        {"fail-recv 1 short", true, QMB229_E_NO_ANSWER},
        {"fail-recv 1 error", false, QMB_E_SERVER},
    };
    QMB229HANDLE& m = open("R3-0001", 1);
    uint8_t next = 0x40;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fault) + (c.write ? " on a write" : " on a read"));
        std::vector<uint8_t> bytes = readEeprom(&m, 16, 4);
        // The failing exchange's answers (address and commit, or address), far later than any
        // quiet spell that might be taken for their end.
        ASSERT_EQ(live.admin(c.write ? "delay-answers 2 600" : "delay-answers 1 600"), 0);
        ASSERT_EQ(live.admin(c.fault), 0);
        if (c.write) {
            for (auto& b : bytes) b = next++;
            EXPECT_EQ(QMB229_WriteEeprom(&m, 16, bytes.data(), 4), c.failure);
        } else {
            uint8_t b[4];
            EXPECT_EQ(QMB229_ReadEeprom(&m, 16, b, 4), c.failure);
        }
        std::vector<uint8_t> back(4);
        EXPECT_EQ(QMB229_ReadEeprom(&m, 16, back.data(), 4), 0);
        EXPECT_EQ(back, bytes);  // a write the client stopped waiting for went through
    }
}

// Answers later than an exchange's time-out, or lost: every operation until they have come fails
// for want of an answer, none is misled by them, and the first one after them is right. A lost
// answer costs one operation.
TEST_F(Qmb229Bench, OperationsAfterLateOrLostAnswersAreNeverMisledByThem) {
    struct Case {
        const char* fault;
        int lost;  // answers lost, 0 when they come late
    } cases[] = {
        {"delay-answers 1 6000", 0},  // three time-outs' worth late
        {"delay-answers 3 2500", 0},  // the answers of three exchanges late in a row
        {"drop-answers 1", 1},
        {"drop-answers 3", 3},
    };
    QMB229HANDLE& m = open("R3-0001", 1);
    const std::vector<uint8_t> bytes = readEeprom(&m, 16, 4);
    auto setAdc = [&m] {
        m.acquisitionMode = 2;
        m.useFactoryCoeffs = 1;
        m.channelCount = 2;
        m.channelTable[0] = QMB229_CreateLChannel(1, 3);
        m.channelTable[1] = QMB229_CreateLChannel(2, 3);
        return QMB229_SetADC(&m);
    };
    auto read = [&m, &bytes] {
        std::vector<uint8_t> back(4);
        const int rc = QMB229_ReadEeprom(&m, 16, back.data(), 4);
        EXPECT_TRUE(rc != 0 || back == bytes);
        return rc;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(live.admin(c.fault), 0);
        // Read, read, configure, ...: each fails for want of an answer until the late ones have
        // come, and the marker that settles them is answered behind them.
        int failures = 0;
        for (int k = 0;; ++k) {
            const int rc = k % 3 == 2 ? setAdc() : read();
            if (rc == 0) break;
            ASSERT_EQ(rc, QMB229_E_NO_ANSWER) << "operation " << k;
            ++failures;
            ASSERT_LT(failures, 20) << "the channel never got back in step";
        }
        EXPECT_GE(failures, 1);
        if (c.lost) {
            EXPECT_LE(failures, c.lost);
        }
        EXPECT_EQ(read(), 0);
        EXPECT_EQ(setAdc(), 0);
    }
}

TEST_F(Qmb229Bench, CorruptedAnswerParityIsReported) {
    QMB229HANDLE& m = open("R3-0001", 1);
    ASSERT_EQ(live.admin("corrupt-parity 1"), 0);
    uint8_t b;
    EXPECT_EQ(QMB229_ReadEeprom(&m, 0, &b, 1), QMB229_E_PARITY);
    EXPECT_EQ(QMB229_ReadEeprom(&m, 0, &b, 1), 0);
}

TEST_F(Qmb229Bench, UncalibratedReadsWithItsModelledGainAndOffsetErrors) {
    QMB229HANDLE& m = open("R3-0001", 1);  // type M1: both references
    auto sim = live.server().moduleAs<qmbd::Qmb229Sim>("R3-0001", 1);
    ASSERT_TRUE(sim);
    for (int reference : {1, 0}) {
        for (int r = 0; r < 8; ++r) {
            const double span = 10 << (r % 4);
            double worst = 0.0;
            for (double point : {0.9 * span, r < 4 ? -0.9 * span : 0.05 * span}) {
                const double u = setSource(point);
                // Without its codes, and with the identity codes of an uncalibrated module.
                for (int factory : {0, 1}) {
                    auto v = readAll(&m, r, factory, reference);
                    for (int c = 0; c < 8; ++c) {
                        const double model =
                            sim->gainError(c, r, reference) * u + sim->offsetError(c, r, reference);
                        EXPECT_NEAR(v[static_cast<size_t>(c)], model, 1e-4)
                            << "reference " << reference << " range " << r << " channel " << c
                            << " at " << u << " mV, codes " << factory;
                        worst = std::max(worst, std::fabs(v[static_cast<size_t>(c)] - u));
                    }
                }
            }
            EXPECT_GT(worst, 0.01) << "an uncalibrated module must fail verification, range " << r;
        }
    }
}

TEST_F(Qmb229Bench, CalibratedPresetReadsTheSource) {
    ASSERT_EQ(live.admin("preset W7-0001 1 calibrated"), 0);
    QMB229HANDLE& m = open("W7-0001", 1);
    for (int r : {0, 3, 5}) {
        const double u = setSource(0.4 * (10 << (r % 4)));
        auto v = readAll(&m, r, 1, 1);
        for (double x : v) EXPECT_NEAR(x, u, 1e-3) << "range " << r;
    }
}

TEST_F(Qmb229Bench, StopDropsQueuedDataAndEepromIsBusyDuringAcquisition) {
    QMB229HANDLE& m = open("R3-0001", 1);
    m.acquisitionMode = 0;
    m.useFactoryCoeffs = 0;
    m.channelCount = 4;
    for (int c = 0; c < 4; ++c) m.channelTable[c] = QMB229_CreateLChannel(c + 1, 2);
    ASSERT_EQ(QMB229_SetADC(&m), 0);
    ASSERT_EQ(QMB229_Start(&m), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // 500 sets/s x 20: plenty queued
    uint8_t b;
    EXPECT_EQ(QMB229_ReadEeprom(&m, 0, &b, 1), QMB229_E_BUSY);
    const uint8_t z = 0;
    EXPECT_EQ(QMB229_WriteEeprom(&m, 0, &z, 1), QMB229_E_BUSY);
    EXPECT_EQ(QMB229_WriteSerialNumber(&m, "X", QMB229_SERIAL_ACCESS_CODE), QMB229_E_BUSY);
    ASSERT_EQ(QMB229_Stop(&m), 0);
    uint32_t w[64];
    EXPECT_EQ(QMB229_Recv(&m, w, nullptr, 64, 300), 0);  // nothing after the stop
    EXPECT_EQ(QMB229_ReadEeprom(&m, 0, &b, 1), 0);

    // Channel 5 does not exist in a 4-channel mode.
    m.channelTable[3] = QMB229_CreateLChannel(5, 2);
    EXPECT_EQ(QMB229_SetADC(&m), QMB229_E_CONFIG);
    m.acquisitionMode = 2;
    EXPECT_EQ(QMB229_SetADC(&m), 0);
}

TEST_F(Qmb229Bench, SerialNumberNeedsTheAccessCodeAndIsKept) {
    QMB229HANDLE& m = open("W7-0001", 1);
    EXPECT_EQ(QMB229_WriteSerialNumber(&m, "NEW-229", 12345), QMB229_E_ACCESS);
    EXPECT_STREQ(m.serial, "229M2-0101");
    EXPECT_EQ(QMB229_WriteSerialNumber(&m, "", QMB229_SERIAL_ACCESS_CODE), QMB229_E_SERIAL);
    EXPECT_EQ(QMB229_WriteSerialNumber(&m, "12345678901234567", QMB229_SERIAL_ACCESS_CODE),
              QMB229_E_SERIAL);
    ASSERT_EQ(QMB229_WriteSerialNumber(&m, "NEW-229", 41726), 0);
    EXPECT_STREQ(m.serial, "NEW-229");
    closeAll();
    QMB229HANDLE& again = open("W7-0001", 1);
    EXPECT_STREQ(again.serial, "NEW-229");
}

TEST_F(Qmb229Bench, InterfaceTestStreamsCountersAndAnswersCommands) {
    QMB229HANDLE& m = open("R3-0001", 1);
    m.acquisitionMode = 1;
    m.channelCount = 4;
    for (int c = 0; c < 4; ++c) m.channelTable[c] = QMB229_CreateLChannel2(c + 1, 3, 0);
    ASSERT_EQ(QMB229_SetADC(&m), 0);
    ASSERT_EQ(QMB229_TestInterfaceStart(&m, 100), 0);
    std::vector<uint32_t> commands;
    for (uint32_t seq = 0; seq < 100; ++seq)
        commands.push_back(qmb229_command(QMB229_TEST_COMMAND, 1, seq));
    ASSERT_EQ(QMB_Send(&m.crate, commands.data(), 100, 8000), 100);
    std::vector<uint32_t> words(20000), data;
    std::vector<uint32_t> answers;
    for (int block = 0; block < 3; ++block) {
        ASSERT_EQ(QMB_Recv(&m.crate, words.data(), nullptr, 20000, 10000), 20000);
        for (uint32_t w : words) ((w & 0xF000u) == 0x8000u ? answers : data).push_back(w);
    }
    std::vector<double> values(data.size());
    int count = static_cast<int>(data.size()), bad = -1;
    EXPECT_EQ(QMB229_ProcessDataTest(&m, data.data(), values.data(), &count, 0, &bad), 0);
    ASSERT_EQ(answers.size(), 100u);
    for (size_t k = 0; k < answers.size(); ++k) {
        EXPECT_EQ(qmb229_check_parity(answers[k]), 0);
        EXPECT_EQ(answers[k] & 0xFFDFu, 0x80DDu);
        EXPECT_EQ(answers[k] >> 16, k);
    }
    EXPECT_EQ(QMB229_Stop(&m), 0);
}

TEST_F(Qmb229Bench, ProbeLetsTheVoltmeterReadTheReferenceOutput) {
    setSource(12.0);
    EXPECT_NEAR(gs08->voltmeterInputMv(), gs08->sdacOutputVolts() * 1000.0, 1e-9);
    ASSERT_EQ(live.admin("probe W7-0001 1"), 0);
    auto sim = live.server().moduleAs<qmbd::Qmb229Sim>("W7-0001", 1);
    EXPECT_NEAR(gs08->voltmeterInputMv(), sim->referenceOutputMv(1), 1e-9);
    EXPECT_NEAR(sim->referenceOutputMv(1), 5000.0, 5.0);
    ASSERT_EQ(live.admin("probe off"), 0);
    EXPECT_NEAR(gs08->voltmeterInputMv(), gs08->sdacOutputVolts() * 1000.0, 1e-9);
}

}  // namespace

namespace {

TEST_F(Qmb229Bench, Gs08SwitchesSilenceOrHangUpTheInstrument) {
    gs08sim::Request readConfig;
    readConfig.code = 1;
    ASSERT_FALSE(gs08->process(readConfig).bytes.empty());

    ASSERT_EQ(live.admin("gs08 noreply 2"), 0);
    EXPECT_TRUE(gs08->process(readConfig).bytes.empty());
    EXPECT_TRUE(gs08->process(readConfig).bytes.empty());
    EXPECT_FALSE(gs08->process(readConfig).bytes.empty());

    ASSERT_EQ(live.admin("gs08 noreply on"), 0);
    for (int k = 0; k < 5; ++k) EXPECT_TRUE(gs08->process(readConfig).bytes.empty());
    ASSERT_EQ(live.admin("gs08 noreply off"), 0);
    EXPECT_FALSE(gs08->process(readConfig).bytes.empty());

    ASSERT_EQ(live.admin("gs08 hangup"), 0);
    EXPECT_TRUE(gs08->process(readConfig).hangUp);

    for (const char* bad : {"gs08 noreply 0", "gs08 noreply -3", "gs08 noreply x", "gs08 explode"})
        EXPECT_EQ(live.admin(bad), QMB_E_PARAM) << bad;
    qmbd::detachGs08(live.server(), *gs08);
    std::string text;
    EXPECT_EQ(live.admin("gs08 hangup", &text), QMB_E_PARAM);
    EXPECT_NE(text.find("no GS-08"), std::string::npos);
    qmbd::attachGs08(live.server(), gs08);
}

}  // namespace

namespace {

// A stored EEPROM or serial that does not fit the module stops the start with a message and
// stays as it was; the server never overwrites it with a preset.
TEST(Qmb229State, UnfitStateFilesStopTheStartAndAreKept) {
    struct Case {
        const char* file;
        std::string content;
        const char* message;
    } cases[] = {
        {"qmb229-229M3-0003.eeprom", std::string(4096, '\x11'),
         "holds 4096 bytes, a type M3 module has 512"},
        {"qmb229-229M1-0001.eeprom", std::string(100, '\x22'), "holds 100 bytes"},
        {"qmb229-229M2-0101.serial", std::string(17, 'S'), "1-16 bytes without control"},
        {"qmb229-229M2-0101.serial", "A\nB", "1-16 bytes without control"},
        {"qmb229-229M2-0101.serial", "", "1-16 bytes without control"},
    };
    for (const auto& c : cases) {
        base::testing::ScratchDir dir;
        const std::string path = dir.path() + "/" + c.file;
        { std::ofstream(path, std::ios::binary) << c.content; }
        qmbd::ServerOptions options;
        options.stateDir = dir.path();
        qmbd::Server server(qmbd::defaultBench(), options);
        std::string error;
        EXPECT_FALSE(server.start(&error)) << c.file;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        std::ifstream in(path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), c.content);
    }
}

}  // namespace
