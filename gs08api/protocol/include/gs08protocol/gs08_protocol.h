// Wire format of the GS-08 calibrator, shared by the driver (GS08API) and the simulated
// instrument: the command table, the frames and their checks, as pure functions on byte arrays.
//
// Request:  0xAA, command byte (code in the low nibble, its complement in the high nibble),
//           payload, checksum8 of everything before it. A two-byte request has neither payload
//           nor checksum.
// Reply:    status word (little-endian), payload, checksum8 of everything before it.
//
// The lengths of both frames are fixed per command (COMMANDS); the host waits timeoutMs for the
// reply. Nothing here keeps state: any thread may call anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gs08proto {

constexpr std::uint8_t REQUEST_START = 0xAA;
constexpr std::uint8_t CHECKSUM_SEED = 0x55;
constexpr int COMMAND_COUNT = 16;
constexpr std::size_t MAX_FRAME_BYTES = 262;  // the longest frame: a block write request
constexpr std::size_t REPLY_OVERHEAD = 3;     // status word and checksum around the payload

enum Command : int {
    CMD_TEST = 0,           // reply: 128 test bytes
    CMD_GET_CONFIG = 1,     // reply: the 39-byte configuration
    CMD_SET_CONFIG = 2,     // request: 16-bit field mask, 39-byte configuration
    CMD_READ_SPARE = 3,     // reply: the 176-byte spare block (no driver operation uses it)
    CMD_WRITE_SPARE = 4,    // request: the 176-byte spare block
    CMD_GET_DATA = 5,       // reply: the 16-byte measurement record
    CMD_READ_BLOCK = 6,     // request: 24-bit word address; reply: 128 words
    CMD_WRITE_BLOCK = 7,    // request: 24-bit word address, 128 words
    CMD_COPY = 8,           // request: 24-bit source, 24-bit destination, 16-bit word count
    CMD_WRITE_ENABLE = 15,  // request: the 18-character service token
};

struct CommandRow {
    std::uint16_t tx;         // request length in bytes (0: no such command)
    std::uint16_t rx;         // reply length in bytes
    std::uint16_t timeoutMs;  // how long the host waits for the reply
};

// The command table, indexed by code; codes 9 to 14 are empty rows.
constexpr CommandRow COMMANDS[COMMAND_COUNT] = {
    /* CMD_TEST         */ {2, 131, 200},
    /* CMD_GET_CONFIG   */ {2, 42, 1000},
    /* CMD_SET_CONFIG   */ {44, 3, 1500},
    /* CMD_READ_SPARE   */ {2, 179, 200},
    /* CMD_WRITE_SPARE  */ {179, 3, 200},
    /* CMD_GET_DATA     */ {2, 19, 200},
    /* CMD_READ_BLOCK   */ {6, 259, 1000},
    /* CMD_WRITE_BLOCK  */ {262, 3, 4000},
    /* CMD_COPY         */ {11, 3, 3000},
    /* 9 .. 14          */ {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    {0, 0, 0},
    /* CMD_WRITE_ENABLE */ {21, 3, 200},
};

// Row of the command table; a code outside 0..15 gives the empty row.
CommandRow commandRow(int code);

// 8-bit additive checksum seeded with 0x55.
std::uint8_t checksum8(const std::uint8_t* bytes, std::size_t count);

// Command byte for code 0..15: ((~code) << 4 | code) & 0xFF.
std::uint8_t commandByte(int code);
// Decodes a command byte; false when the high nibble is not the complement of the low one.
bool decodeCommandByte(std::uint8_t byte, int* code);

// Builds the request frame for `code` into `frame` (MAX_FRAME_BYTES) with exactly tx-3 payload
// bytes: a shorter or null payload is padded with zeros, a longer one cut. Returns the frame's
// length, 0 for an empty command row.
std::size_t buildRequest(int code, const std::uint8_t* payload, std::size_t payloadSize,
                         std::uint8_t* frame);
std::vector<std::uint8_t> buildRequest(int code, const std::uint8_t* payload,
                                       std::size_t payloadSize);

// Builds a reply frame: status (LE), payload, checksum.
std::vector<std::uint8_t> buildReply(std::uint16_t status, const std::uint8_t* payload,
                                     std::size_t payloadSize);

struct Request {
    int code = -1;
    std::vector<std::uint8_t> payload;  // tx-3 bytes (empty for two-byte requests)
};

// Checks one whole request frame: start byte, command byte, the command's length and checksum.
// On success fills `out` (when not null) and returns true.
bool parseRequest(const std::uint8_t* frame, std::size_t size, Request* out);

// True when a reply frame of `size` bytes (at least 3) ends with the checksum of the rest.
bool replyValid(const std::uint8_t* frame, std::size_t size);
// The status word of a reply frame (at least 2 bytes).
std::uint16_t replyStatus(const std::uint8_t* frame);

// The memory space the block commands address: 16-bit words (little-endian bytes on the wire)
// at 24-bit word addresses, the region picked by the top nibble.
constexpr std::uint32_t BLOCK_WORDS = 128;  // words of one block read or write
constexpr std::uint32_t RAM_BASE = 0x000000, RAM_WORDS = 0x8000;
constexpr std::uint32_t EEPROM_BASE = 0x100000, EEPROM_WORDS = 0x20000;
// The coefficient store, the last 1024 words of the EEPROM; written only after CMD_WRITE_ENABLE.
constexpr std::uint32_t SYSTEM_AREA_BASE = 0x11FC00, SYSTEM_AREA_WORDS = 1024;
// The coefficient store as bytes: 79 little-endian doubles from byte 0, zeros up to byte 2045,
// CRC-16/XMODEM of bytes 0-2045 in bytes 2046-2047 (little-endian).
constexpr std::size_t COEFF_STORE_BYTES = SYSTEM_AREA_WORDS * 2;
constexpr std::size_t COEFF_STORE_DOUBLES = 79;
// CMD_WRITE_ENABLE's payload: these 18 characters, sent without a terminator.
constexpr char SERVICE_TOKEN[] = "GaRdEn_LaMp_RiVeRs";
// The EEPROMs of the plug-in modules: voltmeter (M), source (U), ammeter (I), generator (A).
constexpr std::uint32_t M_MODULE_BASE = 0x200000, U_MODULE_BASE = 0x300000,
                        I_MODULE_BASE = 0x400000, A_MODULE_BASE = 0x500000;
constexpr std::uint32_t SMALL_MODULE_WORDS = 64, A_MODULE_WORDS = 256;
constexpr std::uint32_t MODULE_PROTECTED_WORDS = 16;  // first words of every module EEPROM

// A module EEPROM image (bytes): serial prefix in byte 0, SERIAL_MARKER in byte 1, the serial
// number in bytes 2-5 (little-endian), checksum8 of bytes 0-30 in byte 31; the A module's image
// also has checksum8 of byte 32 in byte 33 and of bytes 34-254 in byte 511.
constexpr std::uint8_t SERIAL_MARKER = 0x4E;
// Writes the checksums into a module image of `words` words (SMALL_MODULE_WORDS or
// A_MODULE_WORDS).
void sealModuleImage(std::uint8_t* image, std::size_t words);

}  // namespace gs08proto
