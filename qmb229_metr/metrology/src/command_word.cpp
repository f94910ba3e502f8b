/*
 * Wraps the protocol's parity and command-word helpers and checks a module-type reply in a fixed
 * order. Parity is checked first, then the error reply, then the echo of the request header. Only
 * after all three pass is the type read from bits 16-23.
 */
#include "qmb229metrology/command_word.h"

namespace {
// The compared header is the low 16 bits without the parity bit, so a parity difference alone
// never breaks the echo match.
constexpr uint32_t HEADER_MASK = 0xFFFFu & ~uint32_t(CMDW_PARITY_BIT);

uint32_t Header(uint32_t word) { return word & HEADER_MASK; }
}  // namespace

int eval_parity(uint32_t word) { return int(qmb229_eval_parity(word)); }

int check_parity(uint32_t word) { return qmb229_check_parity(word); }

uint32_t MakeCommandWord(int slot, uint32_t code, uint32_t data) {
    return qmb229_command(code, slot, data);
}

int CheckModuleTypeReply(uint32_t request, uint32_t reply, int* type) {
    if (check_parity(reply)) return ERR_REPLY_PARITY;
    uint32_t errorReply = (Header(request) & 0xFF00u) | CMDW_ERROR_REPLY;
    // An error reply is reported with the same code as a parity failure.
    if (Header(reply) == errorReply) return ERR_REPLY_PARITY;
    if (Header(reply) != Header(request)) return ERR_REPLY_NOT_ECHO;
    if (type) *type = int(reply >> 16 & 0xFFu);
    return 0;
}
