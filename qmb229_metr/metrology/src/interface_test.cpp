/*
 * Builds the per-slot test command word, which carries a 16-bit sequence counter, and checks each
 * answer in turn. The checks are parity, then an error reply for the slot, then whether the
 * counter steps by one and the code is the normal answer. The checker keeps the last two counters
 * and an answer count across calls, so answers must be fed in order.
 */
#include "qmb229metrology/interface_test.h"

#include "qmb229metrology/command_word.h"

namespace {
constexpr uint32_t kMark = 0x8000;
constexpr uint32_t kTagMask = 0xF000;
constexpr uint32_t kNormalAnswer = 0xDD;
constexpr uint32_t kModuleSequenceError = 0xDC;
}  // namespace

// Counter in bits 16..31, slot−1 in bits 8..11; e.g. sequence 5, slot 1 gives 0x000580DD before
// the parity bit is cleared and set from eval_parity.
uint32_t InterfaceCommandWord(uint16_t sequence, int slot) {
    uint32_t word =
        uint32_t(sequence) << 16 | uint32_t((slot - 1) & 0xF) << 8 | kMark | kNormalAnswer;
    return (word & ~uint32_t(CMDW_PARITY_BIT)) | (eval_parity(word) ? CMDW_PARITY_BIT : 0u);
}

bool IsInterfaceAnswer(uint32_t word) { return (word & kTagMask) == kMark; }

InterfaceFault InterfaceAnswerCheck::Take(uint32_t answer, bool overflow) {
    if (check_parity(answer)) return IF_ANSWER_PARITY;
    const uint32_t low = answer & 0xFFFF & ~uint32_t(CMDW_PARITY_BIT);
    if (low == (kMark | uint32_t((slot_ - 1) & 0xF) << 8 | CMDW_ERROR_REPLY))
        return IF_COMMAND_PARITY;

    const uint32_t code = answer & 0xFF & ~uint32_t(CMDW_PARITY_BIT);
    const uint16_t counter = uint16_t(answer >> 16);
    // Counters move only after both parity checks pass; the first answer always follows, and any
    // counter is accepted after 0xFFFF.
    const bool first = index_ == 0;
    prev_ = cur_;
    cur_ = counter;
    ++index_;
    const bool follows = first || uint16_t(cur_ - prev_) == 1 || prev_ == 0xFFFF;
    if (follows && code == kNormalAnswer) return IF_OK;
    // Overflow outranks the code checks; a normal code whose counter does not follow is reported
    // as a command sequence fault.
    if (overflow) return IF_OVERFLOW;
    if (code == kModuleSequenceError) return IF_MODULE_SEQUENCE;
    if (code == kNormalAnswer) return IF_COMMAND_SEQUENCE;
    return IF_UNEXPECTED_CODE;
}

const char* InterfaceFaultText(InterfaceFault fault) {
    switch (fault) {
    case IF_OK: return "";
    case IF_ANSWER_PARITY: return "Ошибка четности при передаче ответной команды из модуля!";
    case IF_COMMAND_PARITY: return "Ошибка четности при передаче команды в модуль!";
    case IF_OVERFLOW: return "Переполнение буфера!";
    case IF_MODULE_SEQUENCE:
        return "Ошибка в счетчике последовательности команд, переданных от модуля к DSP!";
    case IF_COMMAND_SEQUENCE:
        return "Ошибка в счетчике последовательности команд, принятых модулем от DSP!";
    case IF_UNEXPECTED_CODE: return "Код принятой от DSP команды не соответствует ожидаемому!";
    }
    return "";
}

bool InterfaceFaultShowsCounters(InterfaceFault fault) {
    return fault == IF_MODULE_SEQUENCE || fault == IF_COMMAND_SEQUENCE;
}
