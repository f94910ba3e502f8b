/*
 * Tests the interface-test command word and InterfaceAnswerCheck. InterfaceAnswerCheck takes
 * module answers one at a time with an overflow flag and returns one InterfaceFault per answer.
 * Answers are built as a module builds them. The answer counter sits in the upper 16 bits, the
 * 0x8000 mark and the slot minus one sit in the lower half, and the code occupies the low byte
 * with bit 5 used as parity. The checker remembers the previous counter, so each sequence case
 * starts from a fresh checker. The cases cover counter steps, codes 0xDD, 0xDC and 0xDB, answer
 * parity and lost words. The last test checks fault texts and whether a fault shows the counters.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "qmb229metrology/command_word.h"
#include "qmb229metrology/interface_test.h"

namespace {

// Slot 5 is carried in the word as 4.
constexpr int kSlot = 5;

// An answer as a module builds it: counter, mark, slot and code, with a correct parity bit.
uint32_t Answer(uint16_t counter, uint32_t code, int slot = kSlot) {
    // The code is masked with 0xDF so that bit 5 is free for the parity bit set on the next line.
    // The slot is 1-based and stored minus one.
    uint32_t w = uint32_t(counter) << 16 | 0x8000u | uint32_t(slot - 1) << 8 | (code & 0xDFu);
    // Bit 5 is set exactly when eval_parity of the rest of the word is nonzero. This lets a test
    // break parity by flipping that single bit.
    return (w & ~0x20u) | (eval_parity(w) ? 0x20u : 0u);
}

// Bit 5 is left out of the code comparison (0xDF mask) because it carries parity. check_parity of
// 0 confirms the parity bit matches the rest of the word.
TEST(InterfaceCommand, WordLayoutAndParity) {
    for (uint32_t seq : {0u, 1u, 0x1234u, 0xFFFFu}) {
        uint32_t w = InterfaceCommandWord(uint16_t(seq), kSlot);
        EXPECT_EQ(w >> 16, seq);
        EXPECT_EQ(w & 0xF000u, 0x8000u);
        EXPECT_EQ((w >> 8) & 0xFu, uint32_t(kSlot - 1));
        EXPECT_EQ(w & 0xDFu, 0xDDu);
        EXPECT_EQ(check_parity(w), 0) << seq;
        EXPECT_TRUE(IsInterfaceAnswer(w));
    }
    EXPECT_FALSE(IsInterfaceAnswer(0x1234C000u | 0xEDBu));
}

// One answer word, the overflow flag passed with it, and the fault Take must return.
struct Step {
    uint32_t word;
    bool overflow;
    InterfaceFault expected;
};

struct SequenceCase {
    const char* what;
    std::vector<Step> steps;
};

// Taken together, the cases give these rules. The first counter is accepted as it is. After that
// each counter must be the previous one plus one, except that any counter is accepted after
// 0xFFFF. 0xDC is a module-sequence fault wherever it appears. 0xDB is a command-parity fault only
// for this slot. The overflow flag matters only when the sequence is broken.
TEST(InterfaceAnswerCheck, SequencesOfAnswers) {
    const SequenceCase cases[] = {
        {"counters that follow",
         {{Answer(7, 0xDD), false, IF_OK}, {Answer(8, 0xDD), false, IF_OK}}},
        {"the first counter is taken as is", {{Answer(0x4321, 0xDD), false, IF_OK}}},
        {"a jump after 0xFFFF is accepted",
         {{Answer(0xFFFE, 0xDD), false, IF_OK},
          {Answer(0xFFFF, 0xDD), false, IF_OK},
          {Answer(0x0100, 0xDD), false, IF_OK}}},
        {"a counter jump on a normal answer",
         {{Answer(3, 0xDD), false, IF_OK}, {Answer(5, 0xDD), false, IF_COMMAND_SEQUENCE}}},
        {"a repeated counter",
         {{Answer(3, 0xDD), false, IF_OK}, {Answer(3, 0xDD), false, IF_COMMAND_SEQUENCE}}},
        {"0xDC is a fault even with a following counter",
         {{Answer(3, 0xDD), false, IF_OK}, {Answer(4, 0xDC), false, IF_MODULE_SEQUENCE}}},
        // Counter 5 gives 0xDC a parity of 1, so the answer carries bit 5 (checked below).
        {"0xDC with bit 5 set is still 0xDC",
         {{Answer(4, 0xDD), false, IF_OK}, {Answer(5, 0xDC), false, IF_MODULE_SEQUENCE}}},
        {"0xDC as the very first answer", {{Answer(4, 0xDC), false, IF_MODULE_SEQUENCE}}},
        {"an unknown code",
         {{Answer(3, 0xDD), false, IF_OK}, {Answer(4, 0xDE), false, IF_UNEXPECTED_CODE}}},
        {"the module saw a command with a bad parity",
         {{Answer(9, 0xDB), false, IF_COMMAND_PARITY}}},
        {"0xDB for another slot is an unknown code",
         {{Answer(3, 0xDD), false, IF_OK},
          {Answer(4, 0xDB, kSlot + 1), false, IF_UNEXPECTED_CODE}}},
        {"a wrong parity bit in the answer", {{Answer(3, 0xDD) ^ 0x20u, false, IF_ANSWER_PARITY}}},
        {"lost words reported with a broken sequence",
         {{Answer(3, 0xDD), false, IF_OK}, {Answer(9, 0xDD), true, IF_OVERFLOW}}},
        {"the overflow flag alone does not fail a good answer",
         {{Answer(3, 0xDD), true, IF_OK}, {Answer(4, 0xDD), true, IF_OK}}},
    };
    // Answer() can only set bit 5 as the parity asks: the case above must really carry it.
    ASSERT_NE(Answer(5, 0xDC) & 0x20u, 0u);
    // A new checker per case, so no counter carries over from the previous case.
    for (const SequenceCase& c : cases) {
        InterfaceAnswerCheck check(kSlot);
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ(check.Take(c.steps[i].word, c.steps[i].overflow), c.steps[i].expected)
                << c.what << ", answer " << i;
    }
}

// After a sequence fault the checker exposes both counters, the one it expected to follow (0x10)
// and the one received (0x30).
TEST(InterfaceAnswerCheck, CountersOfAFaultAndTheWrapOfTheIndex) {
    InterfaceAnswerCheck check(kSlot);
    ASSERT_EQ(check.Take(Answer(0x10, 0xDD), false), IF_OK);
    ASSERT_EQ(check.Take(Answer(0x30, 0xDD), false), IF_COMMAND_SEQUENCE);
    EXPECT_EQ(check.previousCounter(), 0x10);
    EXPECT_EQ(check.currentCounter(), 0x30);

    // After 65536 answers the index starts again, and that answer is taken as is.
    InterfaceAnswerCheck wrap(kSlot);
    for (uint32_t i = 0; i < 65536; ++i)
        ASSERT_EQ(wrap.Take(Answer(uint16_t(i), 0xDD), false), IF_OK) << i;
    // 0x0777 follows 0xFFFF, which is accepted as after any 0xFFFF.
    EXPECT_EQ(wrap.Take(Answer(0x0777, 0xDD), false), IF_OK);
    // 0x0777 to 0x0779 skips one, showing the sequence check is still active after 65536 answers.
    EXPECT_EQ(wrap.Take(Answer(0x0779, 0xDD), false), IF_COMMAND_SEQUENCE);
}

// Only some faults show the counters: the module-sequence fault does, the overflow fault does not.
TEST(InterfaceAnswerCheck, FaultTexts) {
    EXPECT_STREQ(InterfaceFaultText(IF_MODULE_SEQUENCE),
                 "Ошибка в счетчике последовательности команд, переданных от модуля к DSP!");
    EXPECT_STREQ(InterfaceFaultText(IF_COMMAND_SEQUENCE),
                 "Ошибка в счетчике последовательности команд, принятых модулем от DSP!");
    EXPECT_TRUE(InterfaceFaultShowsCounters(IF_MODULE_SEQUENCE));
    EXPECT_FALSE(InterfaceFaultShowsCounters(IF_OVERFLOW));
}

}  // namespace
