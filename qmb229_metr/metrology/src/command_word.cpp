#include "qmb229metrology/command_word.h"

namespace {
constexpr uint32_t kParityBits = 0xFFFF001Fu;  // bits 0-4 and 16-31
constexpr uint32_t kHeaderMask = 0xFFFFu & ~uint32_t(CMDW_PARITY_BIT);

uint32_t Header(uint32_t word) { return word & kHeaderMask; }
}  // namespace

int eval_parity(uint32_t word)
{
    uint32_t bits = word & kParityBits;
    int parity = 0;
    while (bits) {
        parity ^= 1;
        bits &= bits - 1;
    }
    return parity;
}

int check_parity(uint32_t word)
{
    int bit5 = (word & CMDW_PARITY_BIT) ? 1 : 0;
    return bit5 != eval_parity(word) ? 1 : 0;
}

uint32_t MakeCommandWord(int slot, uint32_t code, uint32_t data)
{
    uint32_t word = (data & 0xFFFFu) << 16 | 0x8000u | (uint32_t(slot - 1) & 0xFu) << 8 |
                    (code & 0xFFu & ~uint32_t(CMDW_PARITY_BIT));
    return word | uint32_t(eval_parity(word)) << 5;
}

int CheckModuleTypeReply(uint32_t request, uint32_t reply, int* type)
{
    if (check_parity(reply))
        return ERR_REPLY_PARITY;
    uint32_t errorReply = (Header(request) & 0xFF00u) | CMDW_ERROR_REPLY;
    if (Header(reply) == errorReply)
        return ERR_REPLY_PARITY;
    if (Header(reply) != Header(request))
        return ERR_REPLY_NOT_ECHO;
    if (type)
        *type = int(reply >> 16 & 0xFFu);
    return 0;
}
