// Module interface test: the numbered command words the computer sends, and the check of
// every answer the module gives to them.
#pragma once

#include <cstdint>

// bits 31-16 sequence, 15-12 0x8, 11-8 slot - 1, 7-0 0xDD with the parity in bit 5.
uint32_t InterfaceCommandWord(uint16_t sequence, int slot);

// Answers have 0x8 in bits 15-12; every other word is a data word.
bool IsInterfaceAnswer(uint32_t word);

enum InterfaceFault {
    IF_OK = 0,
    IF_ANSWER_PARITY,     // the answer's own parity bit is wrong
    IF_COMMAND_PARITY,    // 0xDB: the module got a command with a wrong parity
    IF_OVERFLOW,          // words were lost in a receive buffer
    IF_MODULE_SEQUENCE,   // 0xDC: the sequence of the commands the module sent
    IF_COMMAND_SEQUENCE,  // 0xDD whose counter does not follow the previous one
    IF_UNEXPECTED_CODE,   // any other code
};

// Judges the answers in the order they arrive. The first answer's counter is taken as is
// (also after 65536 answers, when the index wraps), and a previous counter of 0xFFFF
// accepts any next one. Codes are judged with bit 5 cleared: only 0xDD is a good answer.
class InterfaceAnswerCheck {
public:
    explicit InterfaceAnswerCheck(int slot) : slot_(slot) {}
    // overflow: the crate channel reported lost words.
    InterfaceFault Take(uint32_t answer, bool overflow);
    uint16_t previousCounter() const { return prev_; }
    uint16_t currentCounter() const { return cur_; }

private:
    int slot_;
    uint16_t index_ = 0;
    uint16_t prev_ = 0;
    uint16_t cur_ = 0;
};

// The log text of a fault (empty for IF_OK).
const char* InterfaceFaultText(InterfaceFault fault);
// Whether the report adds the previous and current counters.
bool InterfaceFaultShowsCounters(InterfaceFault fault);
