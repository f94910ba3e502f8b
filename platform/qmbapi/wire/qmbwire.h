// Wire format between qmbapi and qmbd: length-prefixed frames on one TCP connection per handle.
// Shared by the client library and the server; everything little-endian (both ends run here).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace qmbwire {

constexpr uint32_t FRAME_MAGIC = 0x46424D51u;          // "QMBF"
constexpr uint32_t MAX_PAYLOAD = 64u * 1024u * 1024u;  // larger frames are a protocol error
// The most a client sends in one request: words to an open module (OP_SEND); everything else
// (opens, queries, admin commands) stays within MAX_CONTROL_PAYLOAD. The server drops a client
// that announces more.
constexpr uint32_t MAX_SEND_PAYLOAD = 4u * 1024u * 1024u;
constexpr uint32_t MAX_CONTROL_PAYLOAD = 64u * 1024u;

enum Kind : uint16_t {
    KIND_REQUEST = 1,  // client -> server, answered by one REPLY with the same seq
    KIND_REPLY = 2,    // server -> client, payload starts with int32 status
    KIND_PUSH = 3,     // server -> client, unsolicited (op = Push)
};

enum Op : uint16_t {
    OP_OPEN = 1,         // serial[16], uint16 channel -> status
    OP_GET_CRATES = 2,   // -> status, 16 x 16 bytes
    OP_GET_VERSION = 3,  // -> status, uint32
    OP_GET_MODULES = 4,  // -> status, 16 x uint16
    OP_GET_INFO = 5,     // -> status, 64-byte info record
    OP_GET_DESCR = 6,    // serial[16] -> status, 280-byte description
    OP_SEND = 7,         // words (no reply: the words go to the module in order)
    OP_ADMIN = 8,        // command text -> status, reply text
    OP_PING = 9,         // -> status (keeps nothing; used to check liveness)
    OP_CLOSE = 10,       // -> status once the module channel is released (a reopen never races it)
};

enum Push : uint16_t {
    PUSH_DATA = 1,        // uint32 time mark (server microseconds), then words
    PUSH_OVERFLOW = 2,    // uint32 words lost
    PUSH_RECV_SHORT = 3,  // the receive that reaches this mark returns short
    PUSH_RECV_ERROR = 4,  // the receive that reaches this mark fails with QMB_E_SERVER
    // Sent at once to a connection the server has no place for (every place holds a module
    // channel); nothing else comes, and the server closes the connection.
    PUSH_SERVER_FULL = 5,
};

#pragma pack(push, 1)
struct FrameHeader {
    uint32_t magic;
    uint16_t kind;
    uint16_t op;
    uint32_t seq;
    uint32_t length;  // payload bytes
};
#pragma pack(pop)
static_assert(sizeof(FrameHeader) == 16, "frame header is 16 bytes");

inline FrameHeader makeHeader(Kind kind, uint16_t op, uint32_t seq, uint32_t length) {
    return FrameHeader{FRAME_MAGIC, static_cast<uint16_t>(kind), op, seq, length};
}

inline bool headerValid(const FrameHeader& h) {
    return h.magic == FRAME_MAGIC && h.kind >= KIND_REQUEST && h.kind <= KIND_PUSH &&
           h.length <= MAX_PAYLOAD;
}

// A frame header from the server as the client checks it: a valid header, and a data push whose
// length is a time mark and whole words. False: the stream is not ours or lost its step.
inline bool serverHeaderValid(const FrameHeader& h) {
    if (!headerValid(h)) return false;
    if (h.kind == KIND_PUSH && h.op == PUSH_DATA) return h.length >= 4 && h.length % 4 == 0;
    return true;
}

// Splits a reply body into its status and the payload after it; false when it has no status.
inline bool splitReply(const std::vector<uint8_t>& body, int32_t* status,
                       std::vector<uint8_t>* payload) {
    if (body.size() < sizeof(int32_t)) return false;
    std::memcpy(status, body.data(), sizeof(int32_t));
    if (payload) payload->assign(body.begin() + sizeof(int32_t), body.end());
    return true;
}

// Appends plain values to a payload. By value: a field of a packed handle (a module library's
// record holds the crate handle at any offset) may not be bound to a reference.
template <typename T>
inline void put(std::vector<uint8_t>& out, T value) {
    const auto* p = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), p, p + sizeof(T));
}
inline void putBytes(std::vector<uint8_t>& out, const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + size);
}
// Reads a value at `offset`; false when the payload is too short.
template <typename T>
inline bool get(const std::vector<uint8_t>& in, size_t offset, T* value) {
    if (offset + sizeof(T) > in.size()) return false;
    std::memcpy(value, in.data() + offset, sizeof(T));
    return true;
}

}  // namespace qmbwire
