#include <gtest/gtest.h>

#include "qmb229metrology/command_word.h"

namespace {

TEST(CommandWord, ReadTypeForSlot3IsExample) {
    // 0x82DA before parity; bits 1, 3, 4 of the code are set, so parity 1 goes into bit 5.
    EXPECT_EQ(MakeCommandWord(3, CMDW_READ_TYPE, 0), 0x82FAu);
}

struct WordCase {
    int slot;
    uint32_t code;
    uint32_t data;
    uint32_t expected;
};

TEST(CommandWord, LayoutAndParityTable) {
    const WordCase cases[] = {
        {1, 0xDA, 0x0000, 0x80FAu},      // slot 1 -> slot field 0
        {16, 0xDA, 0x0000, 0x8FFAu},     // slot 16 -> slot field 0xF
        {3, 0xDA, 0x0001, 0x000182DAu},  // one data bit flips the parity back to 0
        {3, 0xC2, 0x0003, 0x000382E2u},  // code 0xC2 has one bit in 0-4, data two: parity 1
        {2, 0xFA, 0x0000, 0x81FAu},      // a code given with bit 5 set gets the computed parity
    };
    for (const WordCase& c : cases) {
        uint32_t word = MakeCommandWord(c.slot, c.code, c.data);
        EXPECT_EQ(word, c.expected)
            << std::hex << "slot " << c.slot << " code " << c.code << " data " << c.data;
        EXPECT_EQ(check_parity(word), 0) << std::hex << word;
    }
}

TEST(CommandWord, ParityIgnoresBits5To15) {
    EXPECT_EQ(eval_parity(0x0000FFE0u), 0);
    EXPECT_EQ(eval_parity(0x00000001u), 1);
    EXPECT_EQ(eval_parity(0x80000000u), 1);
    EXPECT_EQ(eval_parity(0x80000001u), 0);
    EXPECT_EQ(eval_parity(0xFFFF001Fu), 1);  // 21 bits set
}

TEST(CommandWord, CheckParityFlagsEverySingleBitFlipOfCoveredBits) {
    uint32_t word = MakeCommandWord(5, CMDW_READ_TYPE, 0x1234);
    for (int bit = 0; bit < 32; ++bit) {
        uint32_t flipped = word ^ (1u << bit);
        bool covered = bit <= 5 || bit >= 16;  // bit 5 itself is the parity bit
        EXPECT_EQ(check_parity(flipped), covered ? 1 : 0) << "bit " << bit;
    }
}

struct ReplyCase {
    const char* what;
    uint32_t reply;
    int result;
    int type;
};

TEST(CommandWord, ModuleTypeReplyTable) {
    const uint32_t request = MakeCommandWord(3, CMDW_READ_TYPE, 0);
    const ReplyCase cases[] = {
        {"type 0 echo", MakeCommandWord(3, CMDW_READ_TYPE, 0x0000), 0, 0},
        // Type 1 changes the parity bit of the echo; the comparison must not see that.
        {"type 1 echo", MakeCommandWord(3, CMDW_READ_TYPE, 0x0001), 0, 1},
        {"type 2 echo", MakeCommandWord(3, CMDW_READ_TYPE, 0x0002), 0, 2},
        {"type only from bits 16-23", MakeCommandWord(3, CMDW_READ_TYPE, 0x0102), 0, 2},
        {"parity error", MakeCommandWord(3, CMDW_READ_TYPE, 0x0001) ^ CMDW_PARITY_BIT,
         ERR_REPLY_PARITY, -1},
        {"module error reply", MakeCommandWord(3, CMDW_ERROR_REPLY, 0x0007), ERR_REPLY_PARITY, -1},
        {"other slot", MakeCommandWord(4, CMDW_READ_TYPE, 0x0001), ERR_REPLY_NOT_ECHO, -1},
        {"other code", MakeCommandWord(3, 0xD4, 0x0000), ERR_REPLY_NOT_ECHO, -1},
        {"error reply of another slot", MakeCommandWord(2, CMDW_ERROR_REPLY, 0), ERR_REPLY_NOT_ECHO,
         -1},
    };
    for (const ReplyCase& c : cases) {
        int type = -1;
        EXPECT_EQ(CheckModuleTypeReply(request, c.reply, &type), c.result) << c.what;
        EXPECT_EQ(type, c.type) << c.what;
    }
}

}  // namespace
