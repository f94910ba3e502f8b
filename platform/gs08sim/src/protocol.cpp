/*
 * Defines request and reply framing: a per-code table of lengths and time-outs, an 8-bit additive
 * checksum, a self-checking command byte, and builders and a parser for frames. A request is a
 * start byte, a command byte, the payload, and a checksum over every earlier byte. A two-byte
 * request has no checksum. RequestParser buffers bytes from feed() and next() pulls out one valid
 * frame at a time. It counts skipped bytes in dropped_ and rejected frames in badChecksums_.
 */
#include "gs08sim/protocol.h"

#include <algorithm>

namespace gs08sim {

namespace {

// {request length, reply length, reply time-out in ms} per command code.
constexpr CommandRow COMMAND_TABLE[COMMAND_COUNT] = {
    {2, 131, 200},   {2, 42, 1000},  {44, 3, 1500}, {2, 179, 200},
    {179, 3, 200},   {2, 19, 200},   {6, 259, 1000}, {262, 3, 4000},
    {11, 3, 3000},   {0, 0, 0},      {0, 0, 0},      {0, 0, 0},
    {0, 0, 0},       {0, 0, 0},      {0, 0, 0},      {21, 3, 200},
};

}  // namespace

// Out-of-range codes and the unused table rows both give tx = 0, which every caller treats as no
// command.
CommandRow commandRow(int code) {
    if (code < 0 || code >= COMMAND_COUNT) return {0, 0, 0};
    return COMMAND_TABLE[code];
}

// The sum wraps modulo 256: a seed plus bytes totalling 300 yields seed + 44, truncated to 8 bits.
std::uint8_t checksum8(const std::uint8_t* bytes, std::size_t count) {
    std::uint8_t sum = CHECKSUM_SEED;
    for (std::size_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

// The high nibble is the complement of the low one, so code 6 becomes 0x96.
std::uint8_t commandByte(int code) {
    return static_cast<std::uint8_t>(((~code & 0x0F) << 4) | (code & 0x0F));
}

// Any byte whose nibbles are complements passes, including codes with empty table rows; those are
// rejected later through commandRow.
bool decodeCommandByte(std::uint8_t byte, int* code) {
    const int low = byte & 0x0F;
    const int high = byte >> 4;
    if ((high ^ low) != 0x0F) return false;
    if (code) *code = low;
    return true;
}

// room is the table length minus the start, command and checksum bytes. A longer payload is cut to
// fit and a shorter one is zero-padded. An unknown code gives an empty vector.
std::vector<std::uint8_t> buildRequest(int code, const std::uint8_t* payload, std::size_t payloadSize) {
    const CommandRow row = commandRow(code);
    if (row.tx < 2) return {};
    std::vector<std::uint8_t> frame(row.tx, 0);
    frame[0] = REQUEST_START;
    frame[1] = commandByte(code);
    if (row.tx > 2) {
        const std::size_t room = row.tx - 3u;
        if (payload) std::copy_n(payload, std::min(room, payloadSize), frame.begin() + 2);
        frame[row.tx - 1] = checksum8(frame.data(), row.tx - 1u);
    }
    return frame;
}

// The reply holds the status low byte first, then the payload, then a checksum over all of it, so
// its length is payloadSize + 3. The command table plays no part here.
std::vector<std::uint8_t> buildReply(std::uint16_t status, const std::uint8_t* payload, std::size_t payloadSize) {
    std::vector<std::uint8_t> frame;
    frame.reserve(payloadSize + 3);
    frame.push_back(static_cast<std::uint8_t>(status & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(status >> 8));
    if (payload) frame.insert(frame.end(), payload, payload + payloadSize);
    frame.push_back(checksum8(frame.data(), frame.size()));
    return frame;
}

bool parseRequest(const std::uint8_t* frame, std::size_t size, Request* out) {
    if (!frame || size < 2 || frame[0] != REQUEST_START) return false;
    int code = -1;
    if (!decodeCommandByte(frame[1], &code)) return false;
    const CommandRow row = commandRow(code);
    // The size must match the table length exactly; a longer buffer is rejected, not trimmed.
    if (row.tx < 2 || size != row.tx) return false;
    if (row.tx > 2 && checksum8(frame, row.tx - 1u) != frame[row.tx - 1]) return false;
    if (out) {
        out->code = code;
        if (row.tx > 2)
            out->payload.assign(frame + 2, frame + row.tx - 1);
        else
            out->payload.clear();
    }
    return true;
}

void RequestParser::feed(const std::uint8_t* bytes, std::size_t count) {
    if (bytes && count) buffer_.insert(buffer_.end(), bytes, bytes + count);
}

void RequestParser::reset() {
    dropped_ += buffer_.size();
    buffer_.clear();
}

// Returns at most one request per call. It leaves an incomplete frame at the front of the buffer
// for a later call and erases only the bytes it scanned past.
bool RequestParser::next(Request* out) {
    std::size_t start = 0;
    bool found = false;
    while (start < buffer_.size()) {
        if (buffer_[start] != REQUEST_START) {
            ++start;
            ++dropped_;
            continue;
        }
        if (buffer_.size() - start < 2) break;  // wait for the command byte
        int code = -1;
        const CommandRow row = decodeCommandByte(buffer_[start + 1], &code) ? commandRow(code) : CommandRow{0, 0, 0};
        if (row.tx < 2) {  // not a command: this 0xAA was noise
            ++start;
            ++dropped_;
            continue;
        }
        if (buffer_.size() - start < row.tx) break;  // frame not complete yet
        if (parseRequest(buffer_.data() + start, row.tx, out)) {
            start += row.tx;
            found = true;
            break;
        }
        ++badChecksums_;
        ++start;  // resynchronise: a real frame may begin inside the bad one
        ++dropped_;
    }
    buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(start));
    return found;
}

}  // namespace gs08sim
