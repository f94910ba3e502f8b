/*
 * Runs the instrument behind a pseudo-terminal host and talks to it through the serial port
 * library, as a client would. Each request is written to the slave side, and exactly the reply
 * length from the command table is read back. The tests cover serving after a close and reopen,
 * and a link to the slave that is replaced, refused over a regular file and removed on stop. They
 * also cover a hang-up fault, recovery from a half frame, and byte transparency of the line.
 */
#include "gs08sim/gs08sim.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <chrono>

#include "base/testing/scratch_dir.h"
#include "serialport/serialport.h"

using namespace gs08sim;
using serialport::Result;

namespace {

// Sends a payload-free request and reads up to the command's reply length. A short reply comes
// back truncated and a failed write gives an empty vector, so a size check catches both.
std::vector<std::uint8_t> transact(int fd, int code, int timeoutMs = 500) {
    const auto req = buildRequest(code, nullptr, 0);
    if (serialport::writeAll(fd, req.data(), req.size(), 100, nullptr) != Result::Ok) return {};
    std::vector<std::uint8_t> reply(commandRow(code).rx);
    std::size_t got = 0;
    // The result is ignored; got counts the bytes that arrived before the timeout.
    serialport::readExact(fd, reply.data(), reply.size(), timeoutMs, &got);
    reply.resize(got);
    return reply;
}

}  // namespace

TEST(PtyHost, ServesRequestsOnTheSlave) {
    PtyHost host;
    std::string error;
    ASSERT_TRUE(host.start(&error)) << error;
    ASSERT_FALSE(host.slavePath().empty());
    int fd = -1;
    ASSERT_EQ(serialport::open(host.slavePath().c_str(), &fd), Result::Ok);
    const auto reply = transact(fd, 1);
    // Code 1 replies with 42 bytes, the last being the checksum of the 41 before it.
    ASSERT_EQ(reply.size(), 42u);
    EXPECT_EQ(reply.back(), checksum8(reply.data(), 41));
    serialport::close(fd);

    // Closing and re-opening the slave never hangs the line up: the host keeps its own open.
    ASSERT_EQ(serialport::open(host.slavePath().c_str(), &fd), Result::Ok);
    EXPECT_EQ(transact(fd, 5).size(), 19u);
    serialport::close(fd);
    EXPECT_FALSE(host.hungUp());
    host.stop();
    EXPECT_FALSE(host.running());
}

TEST(PtyHost, LinkPointsAtTheSlaveAndIsRemovedOnStop) {
    PtyHost host;
    ASSERT_TRUE(host.start(nullptr));
    base::testing::ScratchDir dir;
    const std::string link = dir.file("gs08");
    ASSERT_TRUE(host.linkAt(link));
    ASSERT_TRUE(host.linkAt(link));  // replacing an existing link works
    int fd = -1;
    ASSERT_EQ(serialport::open(link.c_str(), &fd), Result::Ok);
    EXPECT_EQ(transact(fd, 0).size(), 131u);
    serialport::close(fd);
    host.stop();
    struct stat st {};
    // lstat fails only once the link itself is gone.
    EXPECT_NE(::lstat(link.c_str(), &st), 0);
}

// A file under the link's name is the user's: it is kept, and the link is refused with a reason.
TEST(PtyHost, LinkRefusesToReplaceAFile) {
    PtyHost host;
    ASSERT_TRUE(host.start(nullptr));
    base::testing::ScratchDir dir;
    const std::string path = dir.file("notes.txt");
    base::testing::writeFileText(path, "keep me");
    std::string error;
    EXPECT_FALSE(host.linkAt(path, &error));
    EXPECT_NE(error.find("not a link"), std::string::npos) << error;
    EXPECT_EQ(base::testing::readFileText(path), "keep me");
    host.stop();
}

TEST(PtyHost, HangUpFaultClosesTheLineAtOnce) {
    PtyHost host;
    ASSERT_TRUE(host.start(nullptr));
    int fd = -1;
    ASSERT_EQ(serialport::open(host.slavePath().c_str(), &fd), Result::Ok);
    // The fault is injected before the request is sent, so the request below ends in a hang-up
    // instead of a reply.
    host.instrument().injectFault({Fault::HangUp, -1, 1, 0});
    const auto t0 = std::chrono::steady_clock::now();
    const auto req = buildRequest(1, nullptr, 0);
    ASSERT_EQ(serialport::writeAll(fd, req.data(), req.size(), 100, nullptr), Result::Ok);
    std::uint8_t reply[42];
    // The read timeout is 5 s, but the hang-up must end the read in under 2 s.
    EXPECT_EQ(serialport::readExact(fd, reply, sizeof reply, 5000, nullptr), Result::HangUp);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
    EXPECT_TRUE(host.hungUp());
    serialport::close(fd);

    // The host can serve again on a fresh terminal.
    ASSERT_TRUE(host.start(nullptr));
    ASSERT_EQ(serialport::open(host.slavePath().c_str(), &fd), Result::Ok);
    EXPECT_EQ(transact(fd, 5).size(), 19u);
    serialport::close(fd);
}

TEST(PtyHost, HalfFrameIsDroppedAfterSilence) {
    PtyHost host;
    ASSERT_TRUE(host.start(nullptr));
    int fd = -1;
    ASSERT_EQ(serialport::open(host.slavePath().c_str(), &fd), Result::Ok);
    // 0x87 is the command byte for code 7.
    const std::uint8_t half[] = {0xAA, 0x87, 0x00};  // start of a 262-byte block write
    ASSERT_EQ(serialport::writeAll(fd, half, sizeof half, 100, nullptr), Result::Ok);
    ::usleep(250 * 1000);
    EXPECT_EQ(transact(fd, 5).size(), 19u);
    serialport::close(fd);
}

TEST(PtyHost, EveryByteValueCrossesTheLineUntranslated) {
    // A block holding all 256 byte values: XON/XOFF, CR, NL, DEL or 0xFF must not be eaten or
    // translated on either side of the terminal.
    PtyHost host;
    ASSERT_TRUE(host.start(nullptr));
    int fd = -1;
    ASSERT_EQ(serialport::open(host.slavePath().c_str(), &fd), Result::Ok);
    std::uint8_t payload[3 + 256] = {0x00, 0x01, 0x00};  // RAM block 0x000100
    for (int i = 0; i < 256; ++i) payload[3 + i] = static_cast<std::uint8_t>(i);
    auto exchange = [fd](int code, const std::uint8_t* data, std::size_t size) {
        const auto req = buildRequest(code, data, size);
        std::vector<std::uint8_t> reply(commandRow(code).rx);
        // The write and read timeouts are longer here because the block request is 262 bytes.
        if (serialport::writeAll(fd, req.data(), req.size(), 500, nullptr) != Result::Ok)
            return std::vector<std::uint8_t>{};
        std::size_t got = 0;
        serialport::readExact(fd, reply.data(), reply.size(), 2000, &got);
        reply.resize(got);
        return reply;
    };
    const auto written = exchange(7, payload, sizeof payload);
    // A block write replies with 3 bytes, checksum last.
    ASSERT_EQ(written.size(), 3u);
    EXPECT_EQ(written.back(), checksum8(written.data(), 2));
    const auto read = exchange(6, payload, 3);
    // The read reply is 2 leading bytes, the 256-byte block, and a checksum.
    ASSERT_EQ(read.size(), 259u);
    EXPECT_EQ(read.back(), checksum8(read.data(), 258));
    // The block data starts at offset 2, so byte i must equal i.
    for (int i = 0; i < 256; ++i) ASSERT_EQ(read[2 + i], i) << i;
    serialport::close(fd);
}
