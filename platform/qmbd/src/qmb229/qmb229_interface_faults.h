// Fault switches of the QMB229's interface-test mode: each makes the module (or its link)
// commit one kind of fault the interface test must find, for the next N occasions.
#pragma once

#include <array>
#include <atomic>
#include <string>

namespace qmbd::qmb229 {

enum InterfaceFaultKind {
    IFK_COMMAND_PARITY,  // a command arrives with a wrong parity bit: the module answers 0xDB
    IFK_SEND_SEQUENCE,   // the module reports a break in its own answer sequence: 0xDC
    IFK_LOSE_ANSWER,     // an answer is lost: the next counter skips a value
    IFK_REPEAT_ANSWER,   // an answer comes twice: the counter repeats
    IFK_WRONG_CODE,      // an answer carries a code the test does not know
    IFK_LOSE_DATA,       // a test data word is lost
    IFK_REPEAT_DATA,     // a test data word comes twice
    IFK_OVERFLOW,        // the receive buffer overflows: an answer is lost and the loss reported
    IFK_COUNT
};

// Kind of a switch name ("command-parity", ...); -1 when unknown.
int interfaceFaultOfName(const std::string& name);
// The names separated by '|', for the usage text.
std::string interfaceFaultNames();

class InterfaceFaults {
public:
    void arm(int kind, int count) { counts_[static_cast<size_t>(kind)] = count; }
    // True (and one fewer left) when the switch of `kind` takes this occasion.
    bool take(int kind);
    void clear();

private:
    std::array<std::atomic<int>, IFK_COUNT> counts_{};
};

}  // namespace qmbd::qmb229
