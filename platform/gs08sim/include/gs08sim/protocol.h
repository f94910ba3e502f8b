// Wire format of the GS-08 calibrator, as the instrument side sees it.
//
// Request:  0xAA, command byte (code in the low nibble, its complement in the high nibble),
//           payload, Checksum8 of everything before it. A two-byte request has neither payload
//           nor checksum.
// Reply:    status word (little-endian), payload, Checksum8 of everything before it.
//
// Everything here is a pure function or a self-contained accumulator so that tests and the
// fuzzer can feed byte arrays without a pseudo-terminal.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace gs08sim {

constexpr std::uint8_t REQUEST_START = 0xAA;
constexpr int COMMAND_COUNT = 16;
constexpr std::uint8_t CHECKSUM_SEED = 0x55;

struct CommandRow {
    std::uint16_t tx;         // request length in bytes (0: no such command)
    std::uint16_t rx;         // reply length in bytes
    std::uint16_t timeoutMs;  // how long the host waits for the reply
};

// Row of the command table; a code outside 0..15 gives the empty row.
CommandRow commandRow(int code);

// 8-bit additive checksum seeded with 0x55.
std::uint8_t checksum8(const std::uint8_t* bytes, std::size_t count);

// Command byte for code 0..15: ((~code) << 4 | code) & 0xFF.
std::uint8_t commandByte(int code);

// Decodes a command byte; false when the high nibble is not the complement of the low one.
bool decodeCommandByte(std::uint8_t byte, int* code);

// Builds a complete request frame for `code` with exactly tx-3 payload bytes (payload may be
// shorter: the rest is zero). Returns an empty vector for an empty command row.
std::vector<std::uint8_t> buildRequest(int code, const std::uint8_t* payload, std::size_t payloadSize);

// Builds a complete reply frame: status (LE), payload, checksum.
std::vector<std::uint8_t> buildReply(std::uint16_t status, const std::uint8_t* payload, std::size_t payloadSize);

struct Request {
    int code = -1;
    std::vector<std::uint8_t> payload;  // tx-3 bytes (empty for two-byte requests)
};

// Checks one whole request frame. On success fills `out` (when not null) and returns true.
bool parseRequest(const std::uint8_t* frame, std::size_t size, Request* out);

// Accumulates a byte stream from the host and cuts it into requests. It resynchronises on
// garbage: a byte that cannot start a frame is dropped, and a frame whose checksum is wrong
// is dropped by its first byte only, so a real frame hidden behind it is still found.
class RequestParser {
public:
    void feed(const std::uint8_t* bytes, std::size_t count);
    // Pops the next complete request; false when none is complete yet.
    bool next(Request* out);
    // Drops a partial frame (the host calls this after a silence inside a frame).
    void reset();
    std::size_t pendingBytes() const { return buffer_.size(); }
    std::uint64_t droppedBytes() const { return dropped_; }
    std::uint64_t badChecksums() const { return badChecksums_; }

private:
    std::vector<std::uint8_t> buffer_;
    std::uint64_t dropped_ = 0;
    std::uint64_t badChecksums_ = 0;
};

}  // namespace gs08sim
