// QMB229 raw command words as the station names them: layout and parity come from the module's
// protocol header (qmb229_protocol.h); the module-type reply check is the station's own.
//
// Word layout: bits 0-7 command code (bit 5 is the parity bit), 8-11 slot - 1,
// 12-15 0x8, 16-31 data. Parity is the XOR of bits 0-4 and 16-31.
#pragma once

#include <cstdint>

#include "qmb229_protocol.h"

enum : uint32_t {
    CMDW_READ_TYPE = QMB229_CMD_READ_TYPE,
    CMDW_ERROR_REPLY = QMB229_REPLY_ERROR,
    CMDW_PARITY_BIT = QMB229_PARITY_BIT,
};

enum {
    ERR_REPLY_PARITY = -2036,    // parity error in a reply, or the module's error reply
    ERR_REPLY_NOT_ECHO = -2045,  // reply is not the echo of the request (or nothing exchanged)
    ERR_REPLY_DIFFERS = -2010,
    ERR_REPLY_SHORT = -2016,
};

// 0 or 1: XOR of bits 0-4 and 16-31.
int eval_parity(uint32_t word);

// 1 when bit 5 of the word disagrees with its parity (a corrupted word), else 0.
int check_parity(uint32_t word);

// The full word for a slot (1-16), command code and 16-bit data, parity included.
uint32_t MakeCommandWord(int slot, uint32_t code, uint32_t data);

// Checks the reply to a read-module-type request. Compares bits 0-15 with the
// parity bit cleared (the type in bits 16-23 changes the reply's parity bit).
// Returns 0 with *type set, ERR_REPLY_PARITY or ERR_REPLY_NOT_ECHO.
int CheckModuleTypeReply(uint32_t request, uint32_t reply, int* type);
