/*
 * Runs the stream-parser cases against RequestParser: a 2-byte request and a 6-byte read request
 * are mixed with junk, a corrupted checksum and back-to-back frames. Each stream is fed whole and
 * byte by byte. A partial frame stays pending until it is completed or reset, and reset counts the
 * discarded bytes as dropped.
 */
#include "gs08sim/protocol.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace gs08sim;

TEST(RequestParser, ParserCutsStreamAndResynchronises) {
    const auto data = buildRequest(5, nullptr, 0);
    const std::uint8_t addr[3] = {0x80, 0, 0};
    const auto read = buildRequest(6, addr, 3);
    auto badRead = read;
    badRead.back() ^= 0xFF;

    struct Case {
        const char* name;
        std::vector<std::uint8_t> stream;
        std::vector<int> codes;
    };
    std::vector<Case> cases;
    cases.push_back({"one frame", data, {5}});
    {
        // 0x12 is not a valid command byte, so the 0xAA before it is skipped along with the junk.
        std::vector<std::uint8_t> s = {0x00, 0x13, 0xAA, 0x12};  // junk, an 0xAA without command
        s.insert(s.end(), data.begin(), data.end());
        cases.push_back({"junk before", s, {5}});
    }
    {
        // The corrupted frame is dropped, and parsing resumes at the next 0xAA.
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

TEST(RequestParser, ParserKeepsPartialFrameUntilResetOrComplete) {
    const std::uint8_t addr[3] = {0, 1, 0};
    const auto read = buildRequest(6, addr, 3);
    RequestParser p;
    // Four of the six bytes give no request yet, and all four are held as pending.
    p.feed(read.data(), 4);
    Request r;
    EXPECT_FALSE(p.next(&r));
    EXPECT_EQ(p.pendingBytes(), 4u);
    p.feed(read.data() + 4, 2);
    ASSERT_TRUE(p.next(&r));
    EXPECT_EQ(r.payload, std::vector<std::uint8_t>(addr, addr + 3));
    p.feed(read.data(), 3);
    // The three pending bytes become dropped; the completed frame is not counted.
    p.reset();
    EXPECT_EQ(p.pendingBytes(), 0u);
    EXPECT_EQ(p.droppedBytes(), 3u);
}
