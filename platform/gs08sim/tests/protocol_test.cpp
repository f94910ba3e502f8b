/*
 * Checks the wire format: an additive checksum seeded with 0x55, command bytes that carry a code
 * and its complement, and a per-command table of request and reply lengths and timeouts. It also
 * covers request frames starting with 0xAA, reply frames that open with a 16-bit value low byte
 * first, and a stream parser. The parser cases feed each stream whole and byte by byte and expect
 * the same requests. Junk and corrupt frames are skipped, while a partial frame waits until it is
 * completed or reset.
 */
#include "gs08sim/protocol.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gs08sim;

TEST(Protocol, Checksum8Vectors) {
    // The checksum is the byte sum modulo 256 added to 0x55. 'a' + 'b' + 'c' = 294 wraps to 0x26,
    // and 0x55 + 0x26 = 0x7B.
    EXPECT_EQ(checksum8(nullptr, 0), 0x55);
    const std::uint8_t abc[] = {'a', 'b', 'c'};
    EXPECT_EQ(checksum8(abc, 3), 0x7B);
    const std::uint8_t wrap[] = {0xFF, 0xFF};
    // 0xFF + 0xFF = 0x1FE wraps to 0xFE, so the result is (0x55 + 0xFE) mod 256 = 0x53.
    EXPECT_EQ(checksum8(wrap, 2), static_cast<std::uint8_t>(0x55 + 0xFE));
}

TEST(Protocol, CommandBytes) {
    // The low nibble is the code and the high nibble its bitwise complement, so 5 becomes 0xA5.
    // Bytes whose halves do not complement each other, such as 0xF1 or 0x00, fail to decode.
    const struct { int code; std::uint8_t byte; } cases[] = {
        {0, 0xF0}, {1, 0xE1}, {2, 0xD2}, {5, 0xA5}, {6, 0x96}, {7, 0x87}, {8, 0x78}, {15, 0x0F}};
    for (const auto& c : cases) {
        EXPECT_EQ(commandByte(c.code), c.byte) << c.code;
        int code = -1;
        EXPECT_TRUE(decodeCommandByte(c.byte, &code));
        EXPECT_EQ(code, c.code);
    }
    EXPECT_FALSE(decodeCommandByte(0xF1, nullptr));
    EXPECT_FALSE(decodeCommandByte(0x00, nullptr));
}

TEST(Protocol, CommandTableLengths) {
    // tx and rx are frame lengths in bytes, and ms is the reply timeout. Codes without a row, here
    // 9, 14, 16 and -1, give zeros.
    const struct { int code; int tx, rx, ms; } rows[] = {
        {0, 2, 131, 200}, {1, 2, 42, 1000}, {2, 44, 3, 1500}, {3, 2, 179, 200}, {4, 179, 3, 200},
        {5, 2, 19, 200},  {6, 6, 259, 1000}, {7, 262, 3, 4000}, {8, 11, 3, 3000}, {9, 0, 0, 0},
        {14, 0, 0, 0},    {15, 21, 3, 200},  {16, 0, 0, 0},   {-1, 0, 0, 0}};
    for (const auto& r : rows) {
        const CommandRow row = commandRow(r.code);
        EXPECT_EQ(row.tx, r.tx) << r.code;
        EXPECT_EQ(row.rx, r.rx) << r.code;
        EXPECT_EQ(row.timeoutMs, r.ms) << r.code;
    }
}

TEST(Protocol, TwoByteRequestsHaveNoChecksum) {
    for (int code : {0, 1, 3, 5}) {
        // Codes whose request length is 2 send only the 0xAA start byte and the command byte.
        const auto frame = buildRequest(code, nullptr, 0);
        ASSERT_EQ(frame.size(), 2u);
        EXPECT_EQ(frame[0], 0xAA);
        EXPECT_EQ(frame[1], commandByte(code));
        Request r;
        EXPECT_TRUE(parseRequest(frame.data(), frame.size(), &r));
        EXPECT_EQ(r.code, code);
        EXPECT_TRUE(r.payload.empty());
    }
    // Code 9 has no row, so no frame is built.
    EXPECT_TRUE(buildRequest(9, nullptr, 0).empty());
}

TEST(Protocol, RequestWithPayloadRoundTrips) {
    // Only the first 18 bytes of the literal are sent; its terminating zero is left out.
    const std::uint8_t token[] = "GaRdEn_LaMp_RiVeRs";
    // For code 15, tx is 21: start byte, command byte, 18 payload bytes, and a checksum over the
    // first 20.
    auto frame = buildRequest(15, token, 18);
    ASSERT_EQ(frame.size(), 21u);
    EXPECT_EQ(frame[20], checksum8(frame.data(), 20));
    Request r;
    ASSERT_TRUE(parseRequest(frame.data(), frame.size(), &r));
    EXPECT_EQ(r.code, 15);
    EXPECT_EQ(std::memcmp(r.payload.data(), token, 18), 0);
    // One flipped bit in the checksum rejects the frame.
    frame[20] ^= 1;
    EXPECT_FALSE(parseRequest(frame.data(), frame.size(), &r));
    EXPECT_FALSE(parseRequest(frame.data(), frame.size() - 1, &r));  // wrong length
}

TEST(Protocol, ReplyFrame) {
    const std::uint8_t payload[] = {1, 2, 3};
    // The frame is 2 bytes of value, 3 of payload and 1 checksum over all before it, 6 in all.
    const auto frame = buildReply(0x1234, payload, 3);
    ASSERT_EQ(frame.size(), 6u);
    EXPECT_EQ(frame[0], 0x34);
    EXPECT_EQ(frame[1], 0x12);
    EXPECT_EQ(frame[5], checksum8(frame.data(), 5));
}

TEST(Protocol, ParserCutsStreamAndResynchronises) {
    const auto data = buildRequest(5, nullptr, 0);
    const std::uint8_t addr[3] = {0x80, 0, 0};
    // A read request carries a 3-byte address, making 6 bytes in all.
    const auto read = buildRequest(6, addr, 3);
    auto badRead = read;
    // Inverting the checksum byte makes this frame fail its check.
    badRead.back() ^= 0xFF;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::vector<int> codes;
    };
    std::vector<Case> cases;
    cases.push_back({"one frame", data, {5}});
    {
        std::vector<std::uint8_t> s = {0x00, 0x13, 0xAA, 0x12};  // junk, an 0xAA without command
        s.insert(s.end(), data.begin(), data.end());
        cases.push_back({"junk before", s, {5}});
    }
    {
        std::vector<std::uint8_t> s = badRead;
        s.insert(s.end(), read.begin(), read.end());
        cases.push_back({"bad checksum then good", s, {6}});
    }
    {
        std::vector<std::uint8_t> s = read;
        s.insert(s.end(), data.begin(), data.end());
        s.insert(s.end(), read.begin(), read.end());
        cases.push_back({"back to back", s, {6, 5, 6}});
    }
    for (const auto& c : cases) {
        // Whole stream at once and byte by byte must give the same requests.
        for (int bytewise = 0; bytewise < 2; ++bytewise) {
            RequestParser p;
            std::vector<int> got;
            Request r;
            if (bytewise) {
                for (std::uint8_t b : c.stream) {
                    p.feed(&b, 1);
                    while (p.next(&r)) got.push_back(r.code);
                }
            } else {
                p.feed(c.stream.data(), c.stream.size());
                while (p.next(&r)) got.push_back(r.code);
            }
            EXPECT_EQ(got, c.codes) << c.name << (bytewise ? " (byte by byte)" : "");
        }
    }
}

TEST(Protocol, ParserKeepsPartialFrameUntilResetOrComplete) {
    const std::uint8_t addr[3] = {0, 1, 0};
    const auto read = buildRequest(6, addr, 3);
    RequestParser p;
    // Four of the six bytes leave the frame pending rather than dropped.
    p.feed(read.data(), 4);
    Request r;
    EXPECT_FALSE(p.next(&r));
    EXPECT_EQ(p.pendingBytes(), 4u);
    p.feed(read.data() + 4, 2);
    ASSERT_TRUE(p.next(&r));
    EXPECT_EQ(r.payload, std::vector<std::uint8_t>(addr, addr + 3));
    p.feed(read.data(), 3);
    // reset discards the three pending bytes and counts them as dropped; the completed frame's
    // bytes are not counted.
    p.reset();
    EXPECT_EQ(p.pendingBytes(), 0u);
    EXPECT_EQ(p.droppedBytes(), 3u);
}
