// Instrument memory over the pseudo-terminal: block commands, word ranges by blocks with their
// progress texts, copies, module EEPROM images and the coefficient store.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "sim_fixture.h"

using namespace gs08sim;
using gs08test::SimFixture;

namespace {

// Tests the library's memory calls against the simulator: 128-word block reads and writes, word
// ranges split at block boundaries, RAM/EEPROM copies, module EEPROM images with their checksums,
// the CRC-checked coefficient store and the memory test. READ, WRITE, COPY and ENABLE are the
// request codes the simulator logs, so tests can compare the exact request sequence a call sends.
// simWords and fillSim read and seed simulator memory directly, and they add nothing to that log.
// A write into the system area, and into the first words of a module region, takes effect only
// right after an ENABLE, which the logged sequences check.
constexpr int READ = 6, WRITE = 7, COPY = 8, ENABLE = 15;
const char* const BAD_INPUT = "Ошибка входных параметров";

class Memory : public SimFixture {
protected:
    std::vector<std::uint16_t> simWords(std::uint32_t address, std::uint32_t count) {
        std::vector<std::uint16_t> out(count);
        // Reads word by word through the simulator; the library is not involved, so the request
        // log stays as it was.
        for (std::uint32_t k = 0; k < count; ++k) out[k] = sim().readWord(address + k);
        return out;
    }
    // Writes seed + 7k truncated to 16 bits, so neighbouring words differ: seed 100 gives 100,
    // 107, 114 and so on, and a shifted or missing word shows up.
    void fillSim(std::uint32_t address, std::uint32_t count, std::uint16_t seed) {
        for (std::uint32_t k = 0; k < count; ++k)
            sim().writeWord(address + k, static_cast<std::uint16_t>(seed + 7 * k));
    }
};

}  // namespace

TEST_F(Memory, BlockReadWriteAndWriteEnable) {
    std::uint16_t block[128];
    for (int k = 0; k < 128; ++k) block[k] = static_cast<std::uint16_t>(0xA000 + k);
    ASSERT_EQ(GS08WriteMemoryBlock(&ctx, 0x000100, block), 0) << message();
    EXPECT_EQ(simWords(0x100, 128), std::vector<std::uint16_t>(block, block + 128));
    std::uint16_t back[128] = {};
    ASSERT_EQ(GS08ReadMemoryBlock(&ctx, 0xFF000100, back), 0);  // bits above 24 are ignored
    EXPECT_EQ(std::memcmp(back, block, sizeof block), 0);

    // The system area takes a block only right after the service token.
    const std::vector<std::uint16_t> before = simWords(0x11FC00, 128);
    // Without the enable the write still returns 0, but the block keeps its old content.
    ASSERT_EQ(GS08WriteMemoryBlock(&ctx, 0x11FC00, block), 0);
    EXPECT_EQ(simWords(0x11FC00, 128), before);
    ASSERT_EQ(GS08SystemAreaWriteEnable(&ctx), 0) << message();
    EXPECT_TRUE(sim().systemAreaArmed());
    ASSERT_EQ(GS08WriteMemoryBlock(&ctx, 0x11FC00, block), 0);
    EXPECT_EQ(simWords(0x11FC00, 128), std::vector<std::uint16_t>(block, block + 128));
    // In order: the plain write, the read back, the write that was ignored, the enable and the
    // write that was accepted.
    EXPECT_EQ(sim().requestLog(), (std::vector<int>{WRITE, READ, WRITE, ENABLE, WRITE}));
}

TEST_F(Memory, RandomReadSplitsAtBlocksAndReportsProgress) {
    fillSim(0x80, 256, 100);
    std::vector<std::uint16_t> words(32, 0);
    // 32 words from 0xF0 end at 0x10F and cross the block boundary at 0x100, giving 16 words in
    // each block and so two READs. Progress is reported before the first block and after each
    // block, at 16 of 32 = 50.0% and then 100.0%.
    ASSERT_EQ(GS08ReadMemoryRandom(&ctx, 0x0000F0, 32, words.data(), cb()), 0);
    EXPECT_EQ(words, simWords(0xF0, 32));
    EXPECT_EQ(sim().requestLog(), (std::vector<int>{READ, READ}));
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"Чтение памяти. Завершено 0.0%",
                                                        "Чтение памяти. Завершено 50.0%",
                                                        "Чтение памяти. Завершено 100.0%"}));

    recorder.texts.clear();
    sim().clearRequestLog();
    // A count of 0 needs no buffer, reports only 0.0% and returns 0 without a request.
    ASSERT_EQ(GS08ReadMemoryRandom(&ctx, 0x40, 0, nullptr, cb()), 0);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"Чтение памяти. Завершено 0.0%"}));
    EXPECT_TRUE(sim().requestLog().empty());
}

TEST_F(Memory, RandomWriteReadsOnlyPartialBlocks) {
    struct Case {
        const char* name;
        std::uint32_t address, count;
        std::vector<int> requests;
    };
    // Only partial blocks are read first, to keep their other words. 0x1F0 + 40 covers the last 16
    // words of one block and the first 24 of the next, so both are partial. 0x300 + 130 is one
    // whole block and then 2 words, which gives WRITE, READ, WRITE.
    const Case cases[] = {
        {"10 words inside a block", 0x000005, 10, {READ, WRITE}},
        {"one whole block", 0x000100, 128, {WRITE}},
        {"64 words at 0x40", 0x000040, 64, {READ, WRITE}},
        {"across two blocks", 0x0001F0, 40, {READ, WRITE, READ, WRITE}},
        {"a block and a bit", 0x000300, 130, {WRITE, READ, WRITE}},
    };
    for (const Case& c : cases) {
        // Seeds 512 words from the block start, which is wider than any case reaches (the largest
        // end is 0x70 + 40 = 152 words in), so every neighbour holds a known value.
        fillSim(c.address & ~0x7Fu, 512, 1);
        const std::vector<std::uint16_t> around = simWords(c.address & ~0x7Fu, 512);
        std::vector<std::uint16_t> words(c.count);
        for (std::uint32_t k = 0; k < c.count; ++k)
            words[k] = static_cast<std::uint16_t>(0xF000 | k);
        sim().clearRequestLog();
        ASSERT_EQ(GS08WriteMemoryRandom(&ctx, c.address, static_cast<int>(c.count), words.data(),
                                        nullptr),
                  0)
            << c.name;
        EXPECT_EQ(sim().requestLog(), c.requests) << c.name;
        // The written words landed; every other word of the touched blocks kept its content.
        std::vector<std::uint16_t> expected = around;
        // The words start at the address's offset in its block, for example 0x1F0 & 0x7F = 112.
        std::copy(words.begin(), words.end(), expected.begin() + (c.address & 0x7F));
        EXPECT_EQ(simWords(c.address & ~0x7Fu, 512), expected) << c.name;
    }
}

TEST_F(Memory, WriteProgressAndAbort) {
    std::vector<std::uint16_t> words(256, 0x1234);
    ASSERT_EQ(GS08WriteMemoryRandom(&ctx, 0x200, 256, words.data(), cb()), 0);
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{"Запись памяти. Завершено 0.0%",
                                                        "Запись памяти. Завершено 50.0%",
                                                        "Запись памяти. Завершено 100.0%"}));

    // An abort at the start moves nothing; the answer comes back.
    recorder.texts.clear();
    // Answering 5 to the first 0.0% text stops both directions before any request; the call
    // returns 5.
    recorder.answer = [](const std::string&) { return 5; };
    sim().clearRequestLog();
    EXPECT_EQ(GS08WriteMemoryRandom(&ctx, 0x200, 256, words.data(), cb()), 5);
    EXPECT_EQ(GS08ReadMemoryRandom(&ctx, 0x200, 256, words.data(), cb()), 5);
    EXPECT_TRUE(sim().requestLog().empty());
    EXPECT_EQ(message(), "Прервано пользователем");
    EXPECT_EQ(recorder.texts.back(), "Прервано пользователем");

    // An abort after the first block: that block is moved, the second is not.
    recorder.texts.clear();
    // -3 on the 50.0% text: the first block, 0x200–0x27F, already holds 0x5555, and 0x280 keeps
    // the 0x1234 of the first write.
    recorder.answer = [](const std::string& t) {
        return t.find("50.0%") != std::string::npos ? -3 : 0;
    };
    std::vector<std::uint16_t> fresh(256, 0x5555);
    EXPECT_EQ(GS08WriteMemoryRandom(&ctx, 0x200, 256, fresh.data(), cb()), -3);
    EXPECT_EQ(sim().readWord(0x27F), 0x5555);
    EXPECT_EQ(sim().readWord(0x280), 0x1234);
}

TEST_F(Memory, FailedBlockEndsTheRangeWithTheExchangeText) {
    std::vector<std::uint16_t> words(384, 0x7777);
    // The second block write is refused. 384 words at 0x400 span the blocks 0x400, 0x480 and
    // 0x500, so the first is written and the third is never sent.
    sim().refuseBlockWrite(2);
    EXPECT_EQ(GS08WriteMemoryRandom(&ctx, 0x400, 384, words.data(), nullptr), -1);
    EXPECT_EQ(message(), "Ошибка обмена с модулем");
    EXPECT_EQ(sim().readWord(0x47F), 0x7777);  // the block before the failure is written
    EXPECT_NE(sim().readWord(0x480), 0x7777);
    EXPECT_NE(sim().readWord(0x500), 0x7777);  // nothing after it was tried
    EXPECT_EQ(sim().requestLog(), (std::vector<int>{WRITE, WRITE}));

    // The first READ of the range gets no reply, so the call ends with -1 before the remaining
    // blocks.
    sim().injectFault({Fault::NoReply, READ, 1, 0});
    EXPECT_EQ(GS08ReadMemoryRandom(&ctx, 0x400, 200, words.data(), nullptr), -1);
    EXPECT_EQ(message(), "Ошибка обмена с модулем");
}

// Each call gets a negative count, a null buffer or an oversize count (65536 words to copy, 70000
// to load). Each is refused with the bad-input text before any request reaches the simulator.
TEST_F(Memory, BadCountsAreRefusedBeforeAnyExchange) {
    std::uint16_t words[4] = {};
    EXPECT_EQ(GS08ReadMemoryRandom(&ctx, 0, -1, words, nullptr), -1);
    EXPECT_EQ(message(), BAD_INPUT);
    EXPECT_EQ(GS08WriteMemoryRandom(&ctx, 0, -5, words, nullptr), -1);
    EXPECT_EQ(GS08ReadMemoryRandom(&ctx, 0, 4, nullptr, nullptr), -1);
    EXPECT_EQ(GS08CopyMemory(&ctx, 0, 0x100, 65536), -1);
    EXPECT_EQ(GS08CopyMemory(&ctx, 0, 0x100, -1), -1);
    EXPECT_EQ(GS08LoadRAMFromEEPROM(&ctx, 0, 0, 70000), -1);
    EXPECT_EQ(GS08SaveRAMToEEPROM(&ctx, 0, 0, -2), -1);
    EXPECT_EQ(GS08TestMemory(&ctx, 0, -1, 1, nullptr), -1);
    EXPECT_EQ(message(), BAD_INPUT);
    EXPECT_TRUE(sim().requestLog().empty());
}

TEST_F(Memory, CopiesBetweenRamAndEeprom) {
    // EEPROM 0x100000 + (0x120005 & 0x1FFFF) = 0x100005 -> RAM 0x8010 & 0x7FFF = 0x10.
    fillSim(0x100005, 300, 900);
    ASSERT_EQ(GS08LoadRAMFromEEPROM(&ctx, 0x120005, 0x8010, 300), 0) << message();
    EXPECT_EQ(simWords(0x10, 300), simWords(0x100005, 300));
    fillSim(0x20, 65, 4000);
    // RAM 0x20 to EEPROM 0x4000, which lands at 0x100000 + 0x4000 = 0x104000.
    ASSERT_EQ(GS08SaveRAMToEEPROM(&ctx, 0x20, 0x4000, 65), 0);
    EXPECT_EQ(simWords(0x104000, 65), simWords(0x20, 65));
    // A zero count is accepted and still sends a COPY. Each call sends a single COPY, the 300-word
    // load included.
    ASSERT_EQ(GS08CopyMemory(&ctx, 0x20, 0x3000, 0), 0);
    EXPECT_EQ(sim().requestLog(), (std::vector<int>{COPY, COPY, COPY}));
}

TEST_F(Memory, ModuleImagesReadAndWriteWithChecksums) {
    ASSERT_EQ(GS08ReadMModuleEEPROM(&ctx), 0);
    ASSERT_EQ(GS08ReadUModuleEEPROM(&ctx), 0);
    ASSERT_EQ(GS08ReadIModuleEEPROM(&ctx), 0);
    ASSERT_EQ(GS08ReadAModuleEEPROM(&ctx), 0);
    char text[GS08_SERIAL_TEXT_SIZE];
    GS08GetMModuleSerialNumber(&ctx, text);
    EXPECT_STREQ(text, "21N001001");
    GS08GetUModuleSerialNumber(&ctx, text);
    EXPECT_STREQ(text, "22N001002");
    GS08GetIModuleSerialNumber(&ctx, text);
    EXPECT_STREQ(text, "23N001003");
    GS08GetAModuleSerialNumber(&ctx, text);
    EXPECT_STREQ(text, "63N123456");
    const std::vector<std::uint16_t> aWords = simWords(A_MODULE_BASE, 256);
    // The 512 image bytes equal the 256 stored words byte for byte in host order.
    EXPECT_EQ(std::memcmp(ctx.aImage, aWords.data(), 512), 0);

    // New serials reach the modules with their write, checksums included.
    ASSERT_EQ(GS08SetAModuleSerialNumber(&ctx, "64n7"), 0);
    ctx.aImage[32] = 0x42;
    ctx.aImage[300] = 0x99;
    ASSERT_EQ(GS08WriteAModuleEEPROM(&ctx), 0) << message();
    // Byte 31 is 0x55 plus bytes 0–30, mod 256. Byte 33 checks the single byte 32: 0x55 + 0x42 =
    // 0x97. Byte 511 covers bytes 34–254, so byte 300 is in none of these sums.
    std::uint8_t sum = 0x55;
    for (int k = 0; k < 31; ++k) sum = static_cast<std::uint8_t>(sum + ctx.aImage[k]);
    EXPECT_EQ(+ctx.aImage[31], sum);
    EXPECT_EQ(+ctx.aImage[33], static_cast<std::uint8_t>(0x55 + 0x42));
    sum = 0x55;
    for (int k = 34; k <= 254; ++k) sum = static_cast<std::uint8_t>(sum + ctx.aImage[k]);
    EXPECT_EQ(+ctx.aImage[511], sum);
    EXPECT_EQ(std::memcmp(ctx.aImage, simWords(A_MODULE_BASE, 256).data(), 512), 0);

    GS08Context fresh;
    GS08Init(&fresh);
    // A second context on the same port proves the data came from the instrument rather than from
    // the cached image; the handle is set back to -1 once the context has been used.
    fresh.handle = ctx.handle;  // same port, a context that never saw the image
    ASSERT_EQ(GS08ReadAModuleEEPROM(&fresh), 0);
    GS08GetAModuleSerialNumber(&fresh, text);
    EXPECT_STREQ(text, "64N000007");
    fresh.handle = -1;

    ASSERT_EQ(GS08SetUModuleSerialNumber(&ctx, "22N4242"), 0);
    ASSERT_EQ(GS08WriteUModuleEEPROM(&ctx), 0);
    // The U image is 128 bytes, that is 64 words, half a block.
    EXPECT_EQ(std::memcmp(ctx.uImage, simWords(U_MODULE_BASE, 64).data(), 128), 0);
}

TEST_F(Memory, SmallModuleWriteArmsTheProtectedWordsAndKeepsTheRestOfItsBlock) {
    // Words 64..127 of the M block are beyond the module's 64; whatever the instrument holds
    // there is sent back, never stale bytes of the library's stack.
    struct Module {
        const char* name;
        std::uint32_t base;
        std::uint8_t* image;
        int (*read)(GS08Context*);
        int (*setSerial)(GS08Context*, const char*);
        int (*write)(GS08Context*);
    };
    const Module modules[] = {
        {"M", M_MODULE_BASE, ctx.mImage, GS08ReadMModuleEEPROM, GS08SetMModuleSerialNumber,
         GS08WriteMModuleEEPROM},
        {"U", U_MODULE_BASE, ctx.uImage, GS08ReadUModuleEEPROM, GS08SetUModuleSerialNumber,
         GS08WriteUModuleEEPROM},
        {"I", I_MODULE_BASE, ctx.iImage, GS08ReadIModuleEEPROM, GS08SetIModuleSerialNumber,
         GS08WriteIModuleEEPROM},
    };
    for (const Module& m : modules) {
        ASSERT_EQ(m.read(&ctx), 0) << m.name;
        sim().clearRequestLog();
        ASSERT_EQ(m.setSerial(&ctx, "21N555"), 0);
        m.image[40] = 0xC3;  // module data beyond the serial travel too
        ASSERT_EQ(m.write(&ctx), 0) << m.name << " " << message();
        // The block is read first, to fill words 64–127 from the instrument, then armed and then
        // written as one block.
        EXPECT_EQ(sim().requestLog(), (std::vector<int>{READ, ENABLE, WRITE})) << m.name;
        EXPECT_EQ(std::memcmp(m.image, simWords(m.base, 64).data(), 128), 0) << m.name;
        std::uint8_t sum = 0x55;
        for (int k = 0; k < 31; ++k) sum = static_cast<std::uint8_t>(sum + m.image[k]);
        EXPECT_EQ(m.image[31], sum) << m.name;
    }

    // The A module: only its first block holds protected words.
    sim().clearRequestLog();
    ASSERT_EQ(GS08WriteAModuleEEPROM(&ctx), 0);
    // The 256-word A image is two whole blocks, so nothing is read first, and one ENABLE precedes
    // both writes.
    EXPECT_EQ(sim().requestLog(), (std::vector<int>{ENABLE, WRITE, WRITE}));
}

TEST_F(Memory, ModuleImageReadFailureKeepsTheImage) {
    ASSERT_EQ(GS08ReadIModuleEEPROM(&ctx), 0);
    std::uint8_t before[128];
    std::memcpy(before, ctx.iImage, 128);
    // A reply with a bad checksum fails the read, and the cached image keeps its previous bytes.
    sim().injectFault({Fault::BadChecksum, READ, 1, 0});
    EXPECT_EQ(GS08ReadIModuleEEPROM(&ctx), -1);
    EXPECT_EQ(message(), "Ошибка обмена с модулем");
    EXPECT_EQ(std::memcmp(before, ctx.iImage, 128), 0);
}

TEST_F(Memory, CoefficientStoreRoundTripsAndRefusesABadCrc) {
    // The valid preset holds this instrument's true coefficients.
    ASSERT_EQ(GS08ReadCoeffFromEEPROM(&ctx), 0) << message();
    const TrueCoefficients truth = sim().trueCoefficients();
    EXPECT_EQ(+ctx.coeffs.dividerRatio, truth.dividerRatio);
    EXPECT_EQ(+ctx.coeffs.uadcOffset[3], truth.uadcOffset[3]);
    EXPECT_EQ(+ctx.coeffs.sdacGain2[1], truth.sdacGain[1][1]);
    EXPECT_EQ(+ctx.coeffs.fdac[1].offset[8], truth.fdacOffset[1][8]);

    // Write changed coefficients, read them back into a fresh context.
    ctx.coeffs.iadcGain[5] = 1.2345;
    ctx.coeffs.fdac[0].offset[2] = -77.25;
    sim().clearRequestLog();
    ASSERT_EQ(GS08WriteCoeffToEEPROM(&ctx), 0) << message();
    std::vector<int> expected;
    // The store takes eight block writes, each one armed by its own ENABLE.
    for (int i = 0; i < 8; ++i) expected.insert(expected.end(), {ENABLE, WRITE});
    EXPECT_EQ(sim().requestLog(), expected);
    GS08Context other;
    GS08Init(&other);
    other.handle = ctx.handle;
    ASSERT_EQ(GS08ReadCoeffFromEEPROM(&other), 0);
    EXPECT_EQ(std::memcmp(&other.coeffs, &ctx.coeffs, sizeof ctx.coeffs), 0);
    other.handle = -1;

    // One byte changed: the CRC check refuses it and the coefficients stay.
    const GS08Coeffs kept = ctx.coeffs;
    // Flips bit 8 of one stored word, that is one bit of a single byte, which the CRC must catch.
    sim().writeWord(SYSTEM_AREA_BASE + 10,
                    static_cast<std::uint16_t>(sim().readWord(SYSTEM_AREA_BASE + 10) ^ 0x0100));
    EXPECT_EQ(GS08ReadCoeffFromEEPROM(&ctx), -1);
    EXPECT_EQ(message(), "Ошибка контрольной суммы.");
    EXPECT_EQ(std::memcmp(&kept, &ctx.coeffs, sizeof kept), 0);

    // A preset with a bad CRC and an empty store are refused alike, with the checksum text, and
    // the cached coefficients stay.
    for (CoeffStorePreset preset : {CoeffStorePreset::BadCrc, CoeffStorePreset::Empty}) {
        sim().presetCoefficientStore(preset);
        EXPECT_EQ(GS08ReadCoeffFromEEPROM(&ctx), -1);
        EXPECT_EQ(message(), "Ошибка контрольной суммы.");
        EXPECT_EQ(std::memcmp(&kept, &ctx.coeffs, sizeof kept), 0);
    }
}

TEST_F(Memory, CoefficientStoreWriteStopsAtTheFirstFailure) {
    // The third block write fails after two blocks were rewritten. The store then mixes new and
    // old blocks, so its CRC check fails until a full rewrite.
    sim().refuseBlockWrite(3);
    EXPECT_EQ(GS08WriteCoeffToEEPROM(&ctx), -1);
    EXPECT_EQ(message(), "Ошибка обмена с модулем");
    EXPECT_EQ(sim().requestLog(), (std::vector<int>{ENABLE, WRITE, ENABLE, WRITE, ENABLE, WRITE}));
    // The store is now inconsistent until a complete write; reading it says so.
    EXPECT_EQ(GS08ReadCoeffFromEEPROM(&ctx), -1);
    ASSERT_EQ(GS08WriteCoeffToEEPROM(&ctx), 0);
    EXPECT_EQ(GS08ReadCoeffFromEEPROM(&ctx), 0);
}

TEST_F(Memory, MemoryTestPassesInChunksAndRestores) {
    fillSim(0x0, 256, 3);
    const std::vector<std::uint16_t> before = simWords(0x0, 256);
    // The test runs in 128-word chunks: 128 of 200 words is 64.0%, then 100.0%, then the pass
    // text. With restore set, the original words come back.
    ASSERT_EQ(GS08TestMemory(&ctx, 0x000000, 200, 1, cb()), 0) << message();
    EXPECT_EQ(recorder.texts, (std::vector<std::string>{
                                  "Тест памяти. Завершено 0.0%", "Тест памяти. Завершено 64.0%",
                                  "Тест памяти. Завершено 100.0%", "Тест пройден."}));
    EXPECT_EQ(message(), "Тест пройден.");
    EXPECT_EQ(simWords(0x0, 256), before);

    // Without restore the patterns stay: the words are not what they were.
    ASSERT_EQ(GS08TestMemory(&ctx, 0x000000, 128, 0, nullptr), 0);
    EXPECT_NE(simWords(0x0, 128), std::vector<std::uint16_t>(before.begin(), before.begin() + 128));
}

TEST_F(Memory, MemoryTestFindsBit15StuckAtZeroAndRestores) {
    // Every word of the range has bit 15 stuck at 0: patterns that never set bit 15 would pass.
    for (std::uint32_t a = 0x1000; a < 0x1080; ++a) sim().addStuckBits({a, 0x8000, 0x0000});
    const std::vector<std::uint16_t> before = simWords(0x1000, 128);
    EXPECT_EQ(GS08TestMemory(&ctx, 0x1000, 128, 1, cb()), -1);
    unsigned address = 0, written = 0, read = 0;
    ASSERT_EQ(std::sscanf(message().c_str(), "Ошибка. адрес : %X записано : %X считано : %X",
                          &address, &written, &read),
              3)
        << message();
    EXPECT_GE(address, 0x1000u);
    EXPECT_LT(address, 0x1080u);
    EXPECT_EQ(written & 0x8000, 0x8000u);
    EXPECT_EQ(read, written & 0x7FFF);
    EXPECT_EQ(recorder.texts.back(), message());
    EXPECT_EQ(simWords(0x1000, 128), before);
}

TEST_F(Memory, MemoryTestFindsAnUnwritableWord) {
    // Several words, so that a pattern equal to the old content cannot hide the fault.
    for (std::uint32_t a = 0x2005; a < 0x2010; ++a) sim().addUnwritableWord(a);
    // Eleven unwritable words; the reported address must fall among them.
    EXPECT_EQ(GS08TestMemory(&ctx, 0x2000, 16, 1, nullptr), -1);
    unsigned address = 0;
    ASSERT_EQ(std::sscanf(message().c_str(), "Ошибка. адрес : %X", &address), 1) << message();
    EXPECT_GE(address, 0x2005u);
    EXPECT_LT(address, 0x2010u);
}

TEST_F(Memory, MemoryTestRestoresAfterAFailedPatternWrite) {
    fillSim(0x3000, 256, 11);
    const std::vector<std::uint16_t> before = simWords(0x3000, 256);
    sim().refuseBlockWrite(2);  // the chunk spans two blocks: its second pattern block fails
    // 0x3040 + 128 ends at 0x30BF and so spans the blocks at 0x3000 and 0x3080. The second block's
    // pattern write is refused, yet all 256 words come back afterwards.
    EXPECT_EQ(GS08TestMemory(&ctx, 0x3040, 128, 1, cb()), -1);
    EXPECT_EQ(message(), "Ошибка обмена с модулем");
    EXPECT_EQ(recorder.texts.back(), "Ошибка обмена с модулем");
    EXPECT_EQ(simWords(0x3000, 256), before);
}

TEST_F(Memory, MemoryTestArmsTheSystemAreaForPatternAndRestore) {
    const std::vector<std::uint16_t> before = simWords(SYSTEM_AREA_BASE, 128);
    ASSERT_EQ(GS08TestMemory(&ctx, SYSTEM_AREA_BASE, 128, 1, nullptr), 0) << message();
    // Save, arm, write the pattern, read back, arm, write the saved words. Each write into the
    // system area has its own ENABLE, and the coefficient CRC still matches afterwards.
    EXPECT_EQ(sim().requestLog(), (std::vector<int>{READ, ENABLE, WRITE, READ, ENABLE, WRITE}));
    EXPECT_EQ(simWords(SYSTEM_AREA_BASE, 128), before);
    EXPECT_EQ(GS08ReadCoeffFromEEPROM(&ctx), 0);  // the store is intact

    // The first words of a module region are protected too, the rest are not.
    sim().clearRequestLog();
    ASSERT_EQ(GS08TestMemory(&ctx, M_MODULE_BASE, 64, 1, nullptr), 0) << message();
    // A module region's first words are protected too, so ENABLE precedes both the pattern write
    // and the restore write here as well.
    EXPECT_EQ(sim().requestLog(),
              (std::vector<int>{READ, READ, ENABLE, WRITE, READ, READ, ENABLE, WRITE}));
}

TEST_F(Memory, MemoryTestAbortRestoresAndReturnsTheAnswer) {
    fillSim(0x4000, 256, 5);
    const std::vector<std::uint16_t> before = simWords(0x4000, 256);
    recorder.answer = [](const std::string& t) {
        return t == "Тест памяти. Завершено 50.0%" ? 9 : 0;
    };
    // The 50.0% text comes after the first chunk, 128 of 256 words; the call returns 9 and still
    // restores the range.
    EXPECT_EQ(GS08TestMemory(&ctx, 0x4000, 256, 1, cb()), 9);
    EXPECT_EQ(message(), "Прервано пользователем");
    EXPECT_EQ(recorder.texts.back(), "Прервано пользователем");
    EXPECT_EQ(simWords(0x4000, 256), before);
}

TEST_F(Memory, MemoryTestLeavesTheProcessRandomGeneratorAlone) {
    std::srand(77);
    const int expected = std::rand();
    std::srand(77);
    ASSERT_EQ(GS08TestMemory(&ctx, 0x5000, 128, 1, nullptr), 0);
    // Same seed, same first value: the memory test neither reseeds nor draws from the process's
    // rand sequence.
    EXPECT_EQ(std::rand(), expected);
}

TEST_F(Memory, CoefficientStoreRefusesNonFiniteCoefficients) {
    const std::vector<std::uint8_t> before = sim().coefficientStoreBytes();
    ctx.coeffs.sdacOffset[2] = std::nan("");
    // A NaN, and in the next attempt an infinity, are refused with the bad-input text. Across both
    // attempts no request is sent, and the stored bytes are unchanged.
    EXPECT_EQ(GS08WriteCoeffToEEPROM(&ctx), -1);
    EXPECT_EQ(message(), BAD_INPUT);
    ctx.coeffs.sdacOffset[2] = 0.0;
    ctx.coeffs.fdac[1].gain[8] = HUGE_VAL;
    EXPECT_EQ(GS08WriteCoeffToEEPROM(&ctx), -1);
    EXPECT_TRUE(sim().requestLog().empty());
    EXPECT_EQ(sim().coefficientStoreBytes(), before);
}
