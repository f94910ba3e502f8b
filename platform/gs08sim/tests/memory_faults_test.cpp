// Injected memory faults as a memory test meets them over the byte stream.
#include <gtest/gtest.h>

#include <functional>

#include "gs08sim/gs08sim.h"
#include "wire_helpers.h"

using namespace gs08sim;
using namespace gs08sim::test;

// Each case plants a fault, writes a block of 0x5A5A with one chosen word, and reads it back; a
// stuck-bit spec is address, mask and value, so 0xFF00 under mask 0x0101 and value 0x0001 reads
// (0xFF00 & ~0x0101) | 0x0001 = 0xFE01.
TEST(MemoryFaults, StuckBitsAndDeadWordsShowOnReadBack) {
    struct Case {
        const char* name;
        std::uint32_t block;
        std::function<void(Instrument&)> inject;
        std::uint32_t word;      // address of the faulty word
        std::uint16_t written;   // what the block write puts there
        std::uint16_t readBack;  // what a block read then gives
        bool token;
    };
    const Case cases[] = {
        {"bit 15 stuck at one", 0x000000,
         [](Instrument& i) {
             i.addStuckBits({0x000010, 0x8000, 0x8000});
         },
         0x000010, 0x0000, 0x8000, false},
        {"bit 15 stuck at zero", 0x000000,
         [](Instrument& i) {
             i.addStuckBits({0x000011, 0x8000, 0x0000});
         },
         0x000011, 0xFFFF, 0x7FFF, false},
        {"two bits stuck in the EEPROM", EEPROM_BASE + 0x80,
         [](Instrument& i) {
             i.addStuckBits({EEPROM_BASE + 0x85, 0x0101, 0x0001});
         },
         EEPROM_BASE + 0x85, 0xFF00, 0xFE01, false},
        {"stuck bit in the system area", SYSTEM_AREA_BASE,
         [](Instrument& i) {
             i.addStuckBits({SYSTEM_AREA_BASE + 3, 0x0004, 0x0004});
         },
         SYSTEM_AREA_BASE + 3, 0x1230, 0x1234, true},
        {"stuck bit in a protected module word", A_MODULE_BASE,
         [](Instrument& i) {
             i.addStuckBits({A_MODULE_BASE + 2, 0x0001, 0x0000});
         },
         A_MODULE_BASE + 2, 0x00FF, 0x00FE, true},
        {"unwritable RAM word keeps its content", 0x000080,
         [](Instrument& i) {
             // The old content goes in through the direct API before the word is marked
             // unwritable.
             i.writeWord(0x0000A0, 0x0BAD);
             i.addUnwritableWord(0x0000A0);
         },
         0x0000A0, 0x1234, 0x0BAD, false},
        {"unwritable system area word even when armed", SYSTEM_AREA_BASE + 128,
         [](Instrument& i) {
             i.writeWord(SYSTEM_AREA_BASE + 130, 0x0BAD);
             i.addUnwritableWord(SYSTEM_AREA_BASE + 130);
         },
         SYSTEM_AREA_BASE + 130, 0x1234, 0x0BAD, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument inst;
        c.inject(inst);
        std::vector<std::uint16_t> words(BLOCK_WORDS, 0x5A5A);
        words[c.word - c.block] = c.written;
        // System-area and protected module words take the token first, so protection cannot hide
        // the injected fault.
        if (c.token) transact(inst, 15, tokenPayload());
        const auto reply = transact(inst, 7, blockWritePayload(c.block, words));
        ASSERT_TRUE(replyValid(reply));
        EXPECT_EQ(replyStatus(reply), 0);  // the instrument does not notice its own faults
        const auto back = readBlock(inst, c.block);
        ASSERT_EQ(back.size(), BLOCK_WORDS);
        // Every word but the faulty one must read the fill, so the fault touches one word only.
        for (std::uint32_t k = 0; k < BLOCK_WORDS; ++k)
            ASSERT_EQ(back[k], c.block + k == c.word ? c.readBack : 0x5A5A) << "word " << k;

        // Cleared faults: the cell works again.
        inst.clearMemoryFaults();
        // The first write spent the token, so it is sent again.
        if (c.token) transact(inst, 15, tokenPayload());
        transact(inst, 7, blockWritePayload(c.block, words));
        EXPECT_EQ(readBlock(inst, c.block)[c.word - c.block], c.written);
    }
}

// The third block write is refused; here that is the system-area block, armed like the others.
TEST(MemoryFaults, RefusedKthBlockWriteAnswersCorruptAndWritesNothing) {
    Instrument inst;
    inst.refuseBlockWrite(3);
    const std::vector<std::uint16_t> words(BLOCK_WORDS, 0x4242);
    const std::uint32_t blocks[] = {0x000000, 0x000080, SYSTEM_AREA_BASE, 0x000180};
    // Captured before any write, to compare after the refusal.
    const auto thirdBefore = inst.readWords(SYSTEM_AREA_BASE, BLOCK_WORDS);
    bool valid[4];
    for (int i = 0; i < 4; ++i) {
        transact(inst, 15, tokenPayload());  // as a driver storing coefficients would
        const auto reply = transact(inst, 7, blockWritePayload(blocks[i], words));
        // Refused or not, the reply keeps its 3-byte length; only its checksum is spoiled.
        ASSERT_EQ(reply.size(), 3u);
        valid[i] = replyValid(reply);
        EXPECT_FALSE(inst.systemAreaArmed()) << i;  // a refused write still uses the token up
    }
    EXPECT_TRUE(valid[0]);
    EXPECT_TRUE(valid[1]);
    EXPECT_FALSE(valid[2]);
    EXPECT_TRUE(valid[3]);  // only the k-th one
    EXPECT_EQ(inst.readWords(SYSTEM_AREA_BASE, BLOCK_WORDS), thirdBefore);
    EXPECT_EQ(inst.readWord(0x000180), 0x4242);
    // Four writes with one refused leave a count of 3.
    EXPECT_EQ(inst.blockWriteCount(), 3u);
}

// The second block read is refused: full length, wrong checksum, memory unchanged.
TEST(MemoryFaults, RefusedKthBlockReadAnswersCorruptButKeepsTheData) {
    Instrument inst;
    inst.refuseBlockRead(2);
    const auto expected = inst.readWords(0x000080, BLOCK_WORDS);
    EXPECT_TRUE(replyValid(transact(inst, 6, addr24(0x000080))));
    const auto refused = transact(inst, 6, addr24(0x000080));
    EXPECT_EQ(refused.size(), 3u + 2 * BLOCK_WORDS);
    EXPECT_FALSE(replyValid(refused));
    // A later read of the same block is valid and returns the untouched data.
    EXPECT_EQ(readBlock(inst, 0x000080), expected);

    // Clearing the faults also cancels a refusal still pending.
    inst.refuseBlockRead(1);
    inst.refuseBlockWrite(1);
    inst.clearMemoryFaults();
    EXPECT_TRUE(replyValid(transact(inst, 6, addr24(0x000080))));
    EXPECT_TRUE(replyValid(transact(inst, 7, blockWritePayload(0x000080, expected))));
}
