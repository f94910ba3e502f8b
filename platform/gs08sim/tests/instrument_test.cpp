#include "gs08sim/gs08sim.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

using namespace gs08sim;

namespace {

Instrument::Reply send(Instrument& inst, int code, std::vector<std::uint8_t> payload = {}) {
    const CommandRow row = commandRow(code);
    if (row.tx > 2) payload.resize(row.tx - 3u, 0);
    Request r;
    r.code = code;
    r.payload = payload;
    return inst.process(r);
}

bool replyValid(const std::vector<std::uint8_t>& b) {
    return b.size() >= 3 && checksum8(b.data(), b.size() - 1) == b.back();
}

std::uint16_t status(const std::vector<std::uint8_t>& b) { return static_cast<std::uint16_t>(b[0] | b[1] << 8); }

std::vector<std::uint8_t> configWrite(std::uint16_t mask, std::array<std::uint8_t, cfg::SIZE> image) {
    std::vector<std::uint8_t> p = {static_cast<std::uint8_t>(mask), static_cast<std::uint8_t>(mask >> 8)};
    p.insert(p.end(), image.begin(), image.end());
    return p;
}

std::vector<std::uint8_t> addr24(std::uint32_t a) {
    return {static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(a >> 8), static_cast<std::uint8_t>(a >> 16)};
}

}  // namespace

TEST(Instrument, EveryCommandAnswersWithItsLengthAndChecksum) {
    Instrument inst;
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 15}) {
        std::vector<std::uint8_t> payload;
        if (code == 2) payload = configWrite(0xFFFF, inst.configImage());
        const auto reply = send(inst, code, payload);
        EXPECT_EQ(reply.bytes.size(), commandRow(code).rx) << code;
        EXPECT_TRUE(replyValid(reply.bytes)) << code;
        EXPECT_FALSE(reply.hangUp);
    }
    // Rows without a command and malformed payloads get no reply at all.
    EXPECT_TRUE(send(inst, 9).bytes.empty());
    Request bad;
    bad.code = 7;
    bad.payload.resize(5);
    EXPECT_TRUE(inst.process(bad).bytes.empty());
}

TEST(Instrument, ConfigurationIsStoredWholeButModuleIdsStayTheSlots) {
    Instrument inst;
    inst.setModuleIds(2, 1);
    auto image = inst.configImage();
    image[cfg::SDAC_RANGE] = 2;
    image[cfg::MID] = 9;  // the host cannot change what the slot reports
    send(inst, 2, configWrite(0x1000, image));
    EXPECT_EQ(inst.lastConfigMask(), 0x1000);
    const auto reply = send(inst, 1);
    EXPECT_EQ(reply.bytes[2 + cfg::SDAC_RANGE], 2);
    EXPECT_EQ(reply.bytes[2 + cfg::MID], 2);
    EXPECT_EQ(reply.bytes[2 + cfg::BID], 1);
}

TEST(Instrument, SourceOutputFollowsRangeCodeAndTrueErrors) {
    Instrument inst;
    inst.setTrueCoefficients(TrueCoefficients::ideal());
    auto image = inst.configImage();
    EXPECT_EQ(inst.sdacOutputVolts(), 0.0);  // range 3: off
    image[cfg::SDAC_RANGE] = 2;
    image[cfg::SDAC_CODE] = 0xFF;  // 65535: + full scale
    image[cfg::SDAC_CODE + 1] = 0xFF;
    inst.setConfigImage(image);
    EXPECT_NEAR(inst.sdacOutputVolts(), 0.250, 1e-12);
    image[cfg::SDAC_RANGE] = 0;
    image[cfg::SDAC_CODE] = 0;
    image[cfg::SDAC_CODE + 1] = 0;
    inst.setConfigImage(image);
    EXPECT_NEAR(inst.sdacOutputVolts(), -10.0, 1e-12);

    TrueCoefficients t = TrueCoefficients::ideal();
    t.sdacGain[0][0] = 2.0;
    t.sdacOffset[0][0] = 0.0;
    inst.setTrueCoefficients(t);
    // Code 0 is still ideal code 0; code 65535 is ideal 32767.5: zero volts.
    image[cfg::SDAC_CODE] = 0xFF;
    image[cfg::SDAC_CODE + 1] = 0xFF;
    inst.setConfigImage(image);
    EXPECT_NEAR(inst.sdacOutputVolts(), 0.0, 1e-9);
}

TEST(Instrument, ProbeOverridesTheTerminals) {
    Instrument inst;
    inst.setBench(Bench::Signal);
    inst.setBenchSignalMv(1234.0);
    EXPECT_DOUBLE_EQ(inst.voltmeterInputMv(), 1234.0);
    inst.setProbe([&inst]() -> std::optional<double> {
        (void)inst.sdacOutputVolts();  // a probe may read the source without deadlocking
        return 5.0;
    });
    EXPECT_DOUBLE_EQ(inst.voltmeterInputMv(), 5000.0);
    const auto r = send(inst, 5);
    EXPECT_TRUE(replyValid(r.bytes));
    inst.setProbe([]() -> std::optional<double> { return std::nullopt; });
    EXPECT_DOUBLE_EQ(inst.voltmeterInputMv(), 1234.0);
    inst.setProbe(nullptr);
    EXPECT_DOUBLE_EQ(inst.voltmeterInputMv(), 1234.0);
}

TEST(Instrument, DataRecordProducesRawCodesOfTheTruth) {
    Instrument inst;
    Pacing quiet;
    inst.setPacing(quiet);
    const TrueCoefficients t = inst.trueCoefficients();
    inst.setBench(Bench::Signal);
    inst.setBenchSignalMv(3000.0);
    auto r = send(inst, 5).bytes;
    std::uint32_t counter, code;
    std::memcpy(&counter, &r[2], 4);
    std::memcpy(&code, &r[6], 4);
    EXPECT_EQ(counter, 1u);
    const double ideal = (3000.0 / 12200.0 + 1.0) * 16777215.0 * 0.5;
    EXPECT_NEAR(t.uadcGain[0] * code + t.uadcOffset[0], ideal, 1.0);
}

TEST(Instrument, PacingFrozenAndEveryNthPoll) {
    Instrument inst;
    Pacing p;
    p.frozen = true;
    inst.setPacing(p);
    std::uint32_t counter = 1;
    for (int i = 0; i < 3; ++i) std::memcpy(&counter, &send(inst, 5).bytes[2], 4);
    EXPECT_EQ(counter, 0u);
    p.frozen = false;
    p.pollsPerSample = 3;
    inst.setPacing(p);
    for (int i = 0; i < 9; ++i) std::memcpy(&counter, &send(inst, 5).bytes[2], 4);
    EXPECT_EQ(counter, 3u);
}

TEST(Instrument, FaultsSpoilMatchingRepliesOnly) {
    Instrument inst;
    inst.injectFault({Fault::BadChecksum, 5, 1, 0});
    EXPECT_TRUE(replyValid(send(inst, 0).bytes));  // another command is not touched
    EXPECT_FALSE(replyValid(send(inst, 5).bytes));
    EXPECT_TRUE(replyValid(send(inst, 5).bytes));  // count used up

    inst.injectFault({Fault::ShortReply, -1, 1, 0});
    EXPECT_EQ(send(inst, 5).bytes.size(), 18u);
    inst.injectFault({Fault::NoReply, -1, 2, 0});
    EXPECT_TRUE(send(inst, 5).bytes.empty());
    EXPECT_TRUE(send(inst, 1).bytes.empty());
    inst.injectFault({Fault::GarbageBefore, -1, 1, 0});
    EXPECT_EQ(send(inst, 5).bytes.size(), 19u + 5u);
    inst.injectFault({Fault::StatusBits, -1, 1, 0x14});
    const auto st = send(inst, 5).bytes;
    EXPECT_TRUE(replyValid(st));
    EXPECT_EQ(status(st), 0x14);
    inst.injectFault({Fault::HangUp, -1, 1, 0});
    EXPECT_TRUE(send(inst, 5).hangUp);
    inst.injectFault({Fault::NoReply, -1, -1, 0});
    EXPECT_TRUE(send(inst, 5).bytes.empty());
    EXPECT_TRUE(send(inst, 5).bytes.empty());
    inst.clearFaults();
    EXPECT_TRUE(replyValid(send(inst, 5).bytes));
}

TEST(Instrument, SystemAreaNeedsTheTokenForEachBlockWrite) {
    Instrument inst;
    std::vector<std::uint8_t> write = addr24(SYSTEM_AREA_BASE);
    write.resize(3 + 256, 0x5A);
    const std::uint16_t before = inst.readWord(SYSTEM_AREA_BASE);
    auto r = send(inst, 7, write);
    EXPECT_TRUE(status(r.bytes) & STATUS_WRITE_PROTECTED);
    EXPECT_EQ(inst.readWord(SYSTEM_AREA_BASE), before);

    std::vector<std::uint8_t> wrongToken(18, 'x');
    send(inst, 15, wrongToken);
    EXPECT_FALSE(inst.systemAreaArmed());
    send(inst, 15, std::vector<std::uint8_t>(SERVICE_TOKEN, SERVICE_TOKEN + 18));
    EXPECT_TRUE(inst.systemAreaArmed());
    r = send(inst, 7, write);
    EXPECT_EQ(status(r.bytes), 0);
    EXPECT_EQ(inst.readWord(SYSTEM_AREA_BASE), 0x5A5A);
    EXPECT_FALSE(inst.systemAreaArmed());  // used up by that one write
}

TEST(Instrument, ModuleEepromsProtectTheirFirstSixteenWords) {
    Instrument inst;
    std::vector<std::uint8_t> write = addr24(M_MODULE_BASE);
    write.resize(3 + 256, 0x11);
    const std::uint16_t serialWord = inst.readWord(M_MODULE_BASE);
    send(inst, 7, write);
    EXPECT_EQ(inst.readWord(M_MODULE_BASE), serialWord);
    EXPECT_EQ(inst.readWord(M_MODULE_BASE + 16), 0x1111);
    EXPECT_EQ(inst.readWord(M_MODULE_BASE + 64), 0xFFFF);  // beyond the 64-word EEPROM
}

TEST(Instrument, MemoryFaults) {
    Instrument inst;
    inst.addStuckBits({0x000010, 0x8000, 0x8000});
    inst.addUnwritableWord(0x000011);
    std::vector<std::uint8_t> write = addr24(0);
    write.resize(3 + 256, 0);
    send(inst, 7, write);
    EXPECT_EQ(inst.readWord(0x10), 0x8000);  // bit 15 stuck at one
    EXPECT_NE(inst.readWord(0x11), 0);       // kept its old content
    EXPECT_EQ(inst.readWord(0x12), 0);

    inst.refuseBlockWrite(2);
    EXPECT_TRUE(replyValid(send(inst, 7, write).bytes));
    EXPECT_FALSE(replyValid(send(inst, 7, write).bytes));
    EXPECT_TRUE(replyValid(send(inst, 7, write).bytes));
}

TEST(Instrument, CopyMovesWords) {
    Instrument inst;
    std::vector<std::uint8_t> p = addr24(EEPROM_BASE);
    const auto dst = addr24(0x100);
    p.insert(p.end(), dst.begin(), dst.end());
    p.push_back(4);
    p.push_back(0);
    send(inst, 8, p);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(inst.readWord(0x100 + k), inst.readWord(EEPROM_BASE + k));
}

TEST(Instrument, ConcurrentHostAndServiceCalls) {
    Instrument inst;
    std::thread host([&] {
        for (int i = 0; i < 2000; ++i) (void)inst.sdacOutputVolts();
    });
    for (int i = 0; i < 500; ++i) send(inst, 5);
    host.join();
    EXPECT_EQ(inst.requestCount(), 500u);
}
