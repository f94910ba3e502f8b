// The memory space through the byte stream: regions, write protection and the service token,
// the instrument-side copy.
#include <gtest/gtest.h>

#include "gs08sim/gs08sim.h"
#include "wire_helpers.h"

using namespace gs08sim;
using namespace gs08sim::test;

namespace {

// Prior content, so kept protected words can be told apart from written ones.
constexpr std::uint16_t OLD = 0x1111;

// Distinct words 0x8001 + k x 0x0101, from 0x8001 at k = 0 to 0xFF80 at k = 127, with no wrap.
std::vector<std::uint16_t> pattern() {
    std::vector<std::uint16_t> w(BLOCK_WORDS);
    for (std::uint32_t k = 0; k < BLOCK_WORDS; ++k)
        w[k] = static_cast<std::uint16_t>(0x8001 + k * 0x0101);
    return w;
}

}  // namespace

TEST(MemoryMap, BlockWriteReachesEachRegionAndSparesProtectedWords) {
    struct Case {
        const char* name;
        std::uint32_t address;
        std::uint32_t protectedWords;  // at the start of the block, kept without the token
        std::uint32_t existingWords;   // from the start of the block; the rest read 0xFFFF
    };
    const Case cases[] = {
        {"RAM", 0x000080, 0, 128},
        {"last RAM block", 0x007F80, 0, 128},
        {"EEPROM", 0x100000, 0, 128},
        {"EEPROM below the system area", 0x11FB80, 0, 128},
        {"system area", SYSTEM_AREA_BASE, 128, 128},
        {"last system area block", 0x11FF80, 128, 128},
        {"M module", M_MODULE_BASE, 16, 64},
        {"U module", U_MODULE_BASE, 16, 64},
        {"I module", I_MODULE_BASE, 16, 64},
        {"A module first block", A_MODULE_BASE, 16, 128},
        {"A module second block", A_MODULE_BASE + 128, 0, 128},
        {"gap after RAM", 0x008000, 0, 0},
        {"gap after the A module", A_MODULE_BASE + 256, 0, 0},
        {"gap after the M module", M_MODULE_BASE + 128, 0, 0},
    };
    const std::vector<std::uint16_t> words = pattern();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool withToken : {false, true}) {
            SCOPED_TRACE(withToken ? "with the token" : "without the token");
            Instrument inst;
            // Pre-filled through the direct API, which the protection does not stop, since
            // protected words later read OLD.
            inst.writeWords(c.address, std::vector<std::uint16_t>(BLOCK_WORDS, OLD));
            if (withToken) {
                ASSERT_EQ(replyStatus(transact(inst, 15, tokenPayload())), 0);
            }

            const auto reply = transact(inst, 7, blockWritePayload(c.address, words));
            ASSERT_TRUE(replyValid(reply));
            // Status bits add up: write-protected when protected words were refused, bad address
            // in a gap; the block's unprotected words still land.
            std::uint16_t expectedStatus = 0;
            if (c.protectedWords > 0 && !withToken) expectedStatus |= STATUS_WRITE_PROTECTED;
            if (c.existingWords == 0) expectedStatus |= STATUS_BAD_ADDRESS;
            EXPECT_EQ(replyStatus(reply), expectedStatus);

            std::uint16_t readStatus = 0;
            const auto back = readBlock(inst, c.address, &readStatus);
            ASSERT_EQ(back.size(), BLOCK_WORDS);
            // A read reports bad address only for a gap, not for a block that runs past a module's
            // end.
            EXPECT_EQ(readStatus, c.existingWords == 0 ? STATUS_BAD_ADDRESS : 0);
            for (std::uint32_t k = 0; k < BLOCK_WORDS; ++k) {
                std::uint16_t expected = words[k];
                if (k >= c.existingWords)
                    expected = 0xFFFF;
                else if (k < c.protectedWords && !withToken)
                    expected = OLD;
                ASSERT_EQ(back[k], expected) << "word " << k;
            }
            // The token is spent in every case, whether or not the block needed it.
            EXPECT_FALSE(inst.systemAreaArmed());
        }
    }
}

TEST(MemoryMap, TokenArmsExactlyTheNextBlockWriteOrCopy) {
    Instrument inst;
    const std::vector<std::uint16_t> words = pattern();

    // A wrong token leaves the area protected and says so.
    std::vector<std::uint8_t> wrong = tokenPayload();
    wrong[0] ^= 0x20;  // case matters
    EXPECT_EQ(replyStatus(transact(inst, 15, wrong)), STATUS_WRITE_PROTECTED);
    EXPECT_FALSE(inst.systemAreaArmed());
    // A refused token is not counted.
    EXPECT_EQ(inst.writeEnableCount(), 0u);

    // Reads between the token and the write (a driver merging a partial block) keep it armed.
    transact(inst, 15, tokenPayload());
    EXPECT_EQ(inst.writeEnableCount(), 1u);
    readBlock(inst, SYSTEM_AREA_BASE);
    transact(inst, 5);
    EXPECT_TRUE(inst.systemAreaArmed());
    EXPECT_EQ(replyStatus(transact(inst, 7, blockWritePayload(SYSTEM_AREA_BASE, words))), 0);
    EXPECT_EQ(inst.readWord(SYSTEM_AREA_BASE + 5), words[5]);

    // The token is used up by that write: the next block of the area is refused.
    const std::uint16_t before = inst.readWord(SYSTEM_AREA_BASE + 128);
    EXPECT_EQ(replyStatus(transact(inst, 7, blockWritePayload(SYSTEM_AREA_BASE + 128, words))),
              STATUS_WRITE_PROTECTED);
    EXPECT_EQ(inst.readWord(SYSTEM_AREA_BASE + 128), before);

    // Any block write uses it up, even one outside the protected words.
    transact(inst, 15, tokenPayload());
    transact(inst, 7, blockWritePayload(0x000000, words));
    EXPECT_EQ(replyStatus(transact(inst, 7, blockWritePayload(SYSTEM_AREA_BASE + 128, words))),
              STATUS_WRITE_PROTECTED);

    // A copy into the area needs it as well, and uses it up.
    EXPECT_EQ(replyStatus(transact(inst, 8, copyPayload(0x000000, SYSTEM_AREA_BASE + 256, 4))),
              STATUS_WRITE_PROTECTED);
    transact(inst, 15, tokenPayload());
    EXPECT_EQ(replyStatus(transact(inst, 8, copyPayload(0x000000, SYSTEM_AREA_BASE + 256, 4))), 0);
    EXPECT_EQ(inst.readWord(SYSTEM_AREA_BASE + 259), words[3]);
    EXPECT_FALSE(inst.systemAreaArmed());
    EXPECT_EQ(inst.blockWriteCount(), 4u);
}

// Each case checks that the destination holds the source as read before the copy, so overlapping
// copies in either direction must act as if through a buffer, and that the four words after the
// destination stay untouched.
TEST(MemoryMap, CopyMovesWordsAsThroughABuffer) {
    struct Case {
        const char* name;
        std::uint32_t source, destination;
        std::uint16_t count;
        std::uint16_t status;
    };
    const Case cases[] = {
        {"EEPROM into RAM", EEPROM_BASE + 100, 0x000200, 300, 0},
        {"RAM into EEPROM", 0x000010, EEPROM_BASE + 0x8000, 128, 0},
        {"overlapping upwards", 0x000010, 0x000012, 8, 0},
        {"overlapping downwards", 0x000012, 0x000010, 8, 0},
        {"nothing", 0x000010, 0x000400, 0, 0},
        {"into the gap after RAM", 0x007FFE, 0x007FFE + 2, 4, STATUS_BAD_ADDRESS},
    };
    // The 300-word case shows a copy is not limited to one block.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Instrument inst;
        // The source and the words past the destination are captured before the copy.
        const auto source = inst.readWords(c.source, c.count);
        const auto untouched = inst.readWords(c.destination + c.count, 4);
        const auto reply = transact(inst, 8, copyPayload(c.source, c.destination, c.count));
        ASSERT_TRUE(replyValid(reply));
        EXPECT_EQ(replyStatus(reply), c.status);
        const auto copied = inst.readWords(c.destination, c.count);
        for (std::size_t k = 0; k < c.count; ++k) {
            // Only words in RAM or from the EEPROM base up exist here; the gap case's destination
            // 0x008000-0x008003 lies past RAM, so those words read 0xFFFF.
            const bool exists = c.destination + k < RAM_WORDS || c.destination + k >= EEPROM_BASE;
            ASSERT_EQ(copied[k], exists ? source[k] : 0xFFFF) << "word " << k;
        }
        EXPECT_EQ(inst.readWords(c.destination + c.count, 4), untouched);
    }
}

// Each module is read block by block and cut to its size, then checked: byte 31 is checksum8 of
// bytes 0-30, and in the A module byte 33 covers byte 32 and byte 511 covers bytes 34-254.
TEST(MemoryMap, FactoryModuleImagesCarryValidChecksums) {
    Instrument inst;
    for (std::uint32_t base : {M_MODULE_BASE, U_MODULE_BASE, I_MODULE_BASE, A_MODULE_BASE}) {
        SCOPED_TRACE(base);
        const std::size_t words = base == A_MODULE_BASE ? A_MODULE_WORDS : SMALL_MODULE_WORDS;
        std::vector<std::uint8_t> bytes;
        for (std::uint32_t b = base; b < base + words; b += BLOCK_WORDS) {
            for (std::uint16_t w : readBlock(inst, b)) {
                bytes.push_back(static_cast<std::uint8_t>(w));
                bytes.push_back(static_cast<std::uint8_t>(w >> 8));
            }
        }
        // Drops the 0xFFFF words a block read returns past a small module's end.
        bytes.resize(words * 2);
        EXPECT_EQ(bytes[1], 0x4E);  // holds a serial number
        EXPECT_EQ(bytes[31], checksum8(bytes.data(), 31));
        if (base == A_MODULE_BASE) {
            EXPECT_EQ(bytes[33], checksum8(&bytes[32], 1));
            EXPECT_EQ(bytes[511], checksum8(&bytes[34], 221));
        }
    }
}
