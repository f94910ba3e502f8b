/*
 * Drives the instrument through its request interface and checks what comes back: reply lengths
 * and checksums per command, configuration writes, source output from range, code and true
 * coefficients, the voltmeter probe, injected reply faults, the request log, literal framed
 * exchanges and use from several threads at once. Most tests build a Request with send(), which
 * sizes the payload to the command row, and judge replies by the trailing checksum8 and the
 * little-endian status word in the first two bytes. Each test makes its own Instrument, so no
 * state carries over.
 */
#include "gs08sim/gs08sim.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstring>
#include <thread>

using namespace gs08sim;

namespace {

// Row tx is the whole request on the wire (0xAA, command byte, payload, checksum), so the payload
// is tx - 3 bytes; resize also cuts a longer payload, and rows with tx of 2 or less keep it as
// given.
Instrument::Reply send(Instrument& inst, int code, std::vector<std::uint8_t> payload = {}) {
    const CommandRow row = commandRow(code);
    if (row.tx > 2) payload.resize(row.tx - 3u, 0);
    Request r;
    r.code = code;
    r.payload = payload;
    return inst.process(r);
}

bool replyValid(const std::vector<std::uint8_t>& b) {
    // A reply needs at least a status word and a checksum byte; the last byte must equal checksum8
    // of all before it, which for two zero bytes is 0x55.
    return b.size() >= 3 && checksum8(b.data(), b.size() - 1) == b.back();
}

std::uint16_t status(const std::vector<std::uint8_t>& b) {
    return static_cast<std::uint16_t>(b[0] | b[1] << 8);
}

std::vector<std::uint8_t> configWrite(std::uint16_t mask,
                                      std::array<std::uint8_t, cfg::SIZE> image) {
    // Mask low byte first, then the full configuration image.
    std::vector<std::uint8_t> p = {static_cast<std::uint8_t>(mask),
                                   static_cast<std::uint8_t>(mask >> 8)};
    p.insert(p.end(), image.begin(), image.end());
    return p;
}

}  // namespace

TEST(Instrument, EveryCommandAnswersWithItsLengthAndChecksum) {
    Instrument inst;
    for (int code : {0, 1, 2, 3, 4, 5, 6, 7, 8, 15}) {
        std::vector<std::uint8_t> payload;
        // Command 2 needs a configuration payload; the current image under mask 0xFFFF rewrites it
        // unchanged.
        if (code == 2) payload = configWrite(0xFFFF, inst.configImage());
        const auto reply = send(inst, code, payload);
        EXPECT_EQ(reply.bytes.size(), commandRow(code).rx) << code;
        EXPECT_TRUE(replyValid(reply.bytes)) << code;
        EXPECT_FALSE(reply.hangUp);
    }
    // Rows without a command and malformed payloads get no reply at all.
    EXPECT_TRUE(send(inst, 9).bytes.empty());
    // Built by hand so the 5-byte payload reaches process() without send()'s padding.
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
    // Mask 0x1000 is recorded, yet the reply shows the whole image stored, with MID and BID still
    // from setModuleIds(2, 1).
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

    // sdacGain[0][0] is the entry used with range 0, which stays selected.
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
    // The probe is read in volts: 5.0 becomes 5000 mV.
    inst.setProbe([&inst]() -> std::optional<double> {
        (void)inst.sdacOutputVolts();  // a probe may read the source without deadlocking
        return 5.0;
    });
    EXPECT_DOUBLE_EQ(inst.voltmeterInputMv(), 5000.0);
    const auto r = send(inst, 5);
    EXPECT_TRUE(replyValid(r.bytes));
    // Both nullopt and a null probe fall back to the bench signal.
    inst.setProbe([]() -> std::optional<double> { return std::nullopt; });
    EXPECT_DOUBLE_EQ(inst.voltmeterInputMv(), 1234.0);
    inst.setProbe(nullptr);
    EXPECT_DOUBLE_EQ(inst.voltmeterInputMv(), 1234.0);
}

TEST(Instrument, FaultsSpoilMatchingRepliesOnly) {
    Instrument inst;
    // Fault fields as used here: kind, command code (-1 for any), how many matching replies to
    // spoil (-1 for no limit), status bits, and optionally how many matching replies to let pass
    // first.
    inst.injectFault({Fault::BadChecksum, 5, 1, 0});
    EXPECT_TRUE(replyValid(send(inst, 0).bytes));  // another command is not touched
    EXPECT_FALSE(replyValid(send(inst, 5).bytes));
    EXPECT_TRUE(replyValid(send(inst, 5).bytes));  // count used up

    inst.injectFault({Fault::ShortReply, -1, 1, 0});
    // A data reply is 19 bytes, two status bytes, the 16-byte record and the checksum; this one
    // comes back a byte short.
    EXPECT_EQ(send(inst, 5).bytes.size(), 18u);
    inst.injectFault({Fault::NoReply, -1, 2, 0});
    EXPECT_TRUE(send(inst, 5).bytes.empty());
    EXPECT_TRUE(send(inst, 1).bytes.empty());
    inst.injectFault({Fault::GarbageBefore, -1, 1, 0});
    EXPECT_EQ(send(inst, 5).bytes.size(), 19u + 5u);
    // The reply carries status 0x14 with a matching checksum.
    inst.injectFault({Fault::StatusBits, -1, 1, 0x14});
    const auto st = send(inst, 5).bytes;
    EXPECT_TRUE(replyValid(st));
    EXPECT_EQ(status(st), 0x14);
    inst.injectFault({Fault::HangUp, -1, 1, 0});
    EXPECT_TRUE(send(inst, 5).hangUp);
    // Leaves the first two data replies alone, then spoils two.
    inst.injectFault({Fault::BadChecksum, 5, 2, 0, 2});
    EXPECT_TRUE(replyValid(send(inst, 5).bytes));
    EXPECT_TRUE(replyValid(send(inst, 1).bytes));  // not counted: another command
    EXPECT_TRUE(replyValid(send(inst, 5).bytes));
    EXPECT_FALSE(replyValid(send(inst, 5).bytes));
    EXPECT_FALSE(replyValid(send(inst, 5).bytes));
    EXPECT_TRUE(replyValid(send(inst, 5).bytes));
    // Count -1 never runs out; only clearFaults() stops it.
    inst.injectFault({Fault::NoReply, -1, -1, 0});
    EXPECT_TRUE(send(inst, 5).bytes.empty());
    EXPECT_TRUE(send(inst, 5).bytes.empty());
    inst.clearFaults();
    EXPECT_TRUE(replyValid(send(inst, 5).bytes));
}

TEST(Instrument, RequestLogKeepsOnlyTheNewestCodes) {
    Instrument inst;
    Request poll;
    poll.code = 5;
    // These polls fill the log, so the two further requests push out the two oldest entries while
    // the request count keeps growing.
    for (std::size_t i = 0; i < REQUEST_LOG_LIMIT; ++i) inst.process(poll);
    send(inst, 1);
    send(inst, 0);
    const std::vector<int> log = inst.requestLog();
    ASSERT_EQ(log.size(), REQUEST_LOG_LIMIT);
    EXPECT_EQ(log[log.size() - 2], 1);
    EXPECT_EQ(log.back(), 0);
    EXPECT_EQ(inst.requestCount(), REQUEST_LOG_LIMIT + 2);
}

TEST(Instrument, LiteralExchanges) {
    // (bytes sent, bytes answered) as they cross the line; the request checksum is appended.
    auto withChecksum = [](std::vector<std::uint8_t> f) {
        f.push_back(checksum8(f.data(), f.size()));
        return f;
    };
    // Token frame: 2 header bytes, 18 token bytes and the checksum, 21 in all.
    std::vector<std::uint8_t> token = {0xAA, 0x0F};
    token.insert(token.end(), SERVICE_TOKEN, SERVICE_TOKEN + 18);
    std::vector<std::uint8_t> lowerToken = {0xAA, 0x0F};
    for (int i = 0; i < 18; ++i)
        lowerToken.push_back(static_cast<std::uint8_t>(std::tolower(SERVICE_TOKEN[i])));
    // A block read in the gap answers status 0x0002 and 128 words of 0xFFFF.
    std::vector<std::uint8_t> gapBlock = {0x02, 0x00};
    gapBlock.insert(gapBlock.end(), 256, 0xFF);
    gapBlock.push_back(checksum8(gapBlock.data(), gapBlock.size()));

    // Copy payloads are a 24-bit source, a 24-bit destination and a 16-bit count, each low byte
    // first: the gap case copies one word to 0x008000, the system-area case one word to 0x11FC00;
    // command byte 0xA6 fails because A is not the complement of 6.
    const struct {
        const char* name;
        std::vector<std::uint8_t> sent;
        std::vector<std::uint8_t> answered;
    } cases[] = {
        {"token accepted", withChecksum(token), {0x00, 0x00, 0x55}},
        {"token in the wrong case", withChecksum(lowerToken), {0x01, 0x00, 0x56}},
        {"copy of nothing",
         withChecksum({0xAA, 0x78, 0, 0, 0, 0, 0x10, 0, 0, 0}),
         {0x00, 0x00, 0x55}},
        {"copy into the gap after RAM",
         withChecksum({0xAA, 0x78, 0, 0, 0, 0x00, 0x80, 0x00, 1, 0}),
         {0x02, 0x00, 0x57}},
        {"copy into the system area unarmed",
         withChecksum({0xAA, 0x78, 0, 0, 0, 0x00, 0xFC, 0x11, 1, 0}),
         {0x01, 0x00, 0x56}},
        {"block read in the gap", withChecksum({0xAA, 0x96, 0x00, 0x80, 0x00}), gapBlock},
        {"request with a bad checksum", {0xAA, 0x96, 0x00, 0x80, 0x00, 0x00}, {}},
        {"empty command row", {0xAA, 0x69}, {}},
        {"command byte without its complement", {0xAA, 0xA6}, {}},
    };
    for (const auto& c : cases) {
        Instrument inst;
        // A fresh instrument per case, so the token case cannot arm the copy cases.
        EXPECT_EQ(inst.processFrame(c.sent.data(), c.sent.size()).bytes, c.answered) << c.name;
    }
}

TEST(Instrument, ConcurrentHostServiceAndTestCalls) {
    // The service thread polls and writes, the crate host reads the source voltage through the
    // probe and on its own thread, and the test rewires the bench meanwhile.
    Instrument inst;
    std::atomic<int> probeCalls{0};
    inst.setProbe([&inst, &probeCalls]() -> std::optional<double> {
        ++probeCalls;
        return inst.sdacOutputVolts();
    });
    std::atomic<bool> done{false};
    std::thread host([&] {
        while (!done) (void)inst.sdacOutputVolts();
    });
    std::thread operatorAtTheBench([&] {
        const Bench wiring[] = {Bench::Shorted, Bench::Signal, Bench::Divider, Bench::Source};
        for (int i = 0; !done; ++i) {
            inst.setBench(wiring[i % 4]);
            inst.setBenchSignalMv(i);
            (void)inst.readWords(SYSTEM_AREA_BASE, 16);
            (void)inst.storedCoefficients();
        }
    });
    // Each pass writes the configuration under mask 0x1000 (bytes 0x00, 0x10), polls data and
    // writes RAM block 0, giving 3 x 400 = 1200 requests.
    auto image = inst.configImage();
    image[cfg::SDAC_RANGE] = 1;
    std::vector<std::uint8_t> block(3 + 256, 0x33);
    block[0] = block[1] = block[2] = 0;  // RAM block 0
    for (int i = 0; i < 400; ++i) {
        image[cfg::SDAC_CODE] = static_cast<std::uint8_t>(i);
        std::vector<std::uint8_t> config = {0, 0x10};
        config.insert(config.end(), image.begin(), image.end());
        send(inst, 2, config);
        send(inst, 5);
        send(inst, 7, block);
    }
    done = true;
    host.join();
    operatorAtTheBench.join();
    EXPECT_EQ(inst.requestCount(), 1200u);
    // One probe call per pass; the other threads' calls never reach the probe.
    EXPECT_EQ(probeCalls, 400);
    EXPECT_EQ(inst.blockWriteCount(), 400u);
    // Block 0 was filled with 0x33 bytes, so word 0 reads 0x3333.
    EXPECT_EQ(inst.readWord(0x000000), 0x3333);
}
