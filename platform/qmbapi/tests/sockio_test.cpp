// Gather transfers on a stream socket: what is left of a frame's buffers after a partial
// transfer, and whole frames through a socket too small to take them at once.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <numeric>
#include <thread>
#include <vector>

#include "sockio.h"

namespace {

TEST(Sockio, WhatIsLeftOfTheBuffersAfterAPartialTransfer) {
    uint8_t header[16], lead[4], payload[100];
    const iovec parts[3] = {{header, 16}, {lead, 4}, {payload, 100}};
    struct Case {
        size_t done;
        int left;              // buffers left
        const uint8_t* first;  // where the first of them starts
        size_t firstLength;
    } cases[] = {
        {0, 3, header, 16},        {10, 3, header + 10, 6}, {16, 2, lead, 4},
        {19, 2, lead + 3, 1},      {20, 1, payload, 100},   {75, 1, payload + 55, 45},
        {119, 1, payload + 99, 1}, {120, 0, nullptr, 0},
    };
    for (const auto& c : cases) {
        iovec rest[3];
        ASSERT_EQ(qmbsock::remainingParts(parts, 3, c.done, rest), c.left) << c.done;
        if (c.left == 0) continue;
        EXPECT_EQ(rest[0].iov_base, c.first) << c.done;
        EXPECT_EQ(rest[0].iov_len, c.firstLength) << c.done;
    }
}

TEST(Sockio, AFrameLargerThanTheSocketBufferArrivesWholeAndInOrder) {
    int fds[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    int small = 4096;
    ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    uint32_t header[4] = {1, 2, 3, 4};
    std::vector<uint32_t> words(1 << 18);
    std::iota(words.begin(), words.end(), 100u);
    const iovec out[2] = {{header, sizeof header}, {words.data(), words.size() * 4}};
    std::thread writer([&] { EXPECT_TRUE(qmbsock::writeAllGather(fds[0], out, 2)); });
    uint32_t headerIn[4] = {};
    std::vector<uint32_t> wordsIn(words.size());
    const iovec in[2] = {{headerIn, sizeof headerIn}, {wordsIn.data(), wordsIn.size() * 4}};
    EXPECT_TRUE(qmbsock::readAllGather(fds[1], in, 2));
    writer.join();
    EXPECT_EQ(std::vector<uint32_t>(headerIn, headerIn + 4),
              std::vector<uint32_t>(header, header + 4));
    EXPECT_EQ(wordsIn, words);
    ::close(fds[0]);
    EXPECT_FALSE(qmbsock::readAllGather(fds[1], in, 2));  // the end of the stream
    ::close(fds[1]);
}

}  // namespace
