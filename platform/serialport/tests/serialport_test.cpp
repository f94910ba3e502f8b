/*
 * Tests serialport's open, writeAll, readExact, flush and close against a pseudo-terminal, with
 * the master end acting as the instrument and the slave path passed to open. Each test builds its
 * own Pty, opens the slave through serialport, and drives or reads the master with plain
 * read/write. It then checks the Result, the byte count reported through the done pointer, and for
 * timeouts the elapsed time. The Pty destructor closes whichever ends are still open, so tests
 * that close an end early reset its descriptor to -1.
 */
#include "serialport/serialport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>
#include <chrono>
#include <cstdlib>
#include <cstring>

using serialport::Result;

namespace {

// A pseudo-terminal pair whose master plays the instrument.
struct Pty {
    // Both stay -1 when openpty fails; the destructor closes only descriptors that are >= 0.
    int master = -1, slave = -1;
    std::string path;
    Pty() {
        char name[128] = {};
        // On failure path stays empty, which the raw-mode test checks before using it.
        if (::openpty(&master, &slave, name, nullptr, nullptr) == 0) {
            path = name;
            // Raw mode on the master keeps the test's own reads and writes there from being
            // translated or echoed.
            termios t{};
            ::tcgetattr(master, &t);
            ::cfmakeraw(&t);
            ::tcsetattr(master, TCSANOW, &t);
        }
    }
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

// Whole milliseconds since t0 on the monotonic clock, truncated by duration_cast.
long msSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 t0)
        .count();
}

}  // namespace

// A failed open is expected to set *fd to -1. A missing path gives OpenFailed, while /dev/null
// opens but cannot be configured as a terminal.
TEST(SerialPort, OpenFailuresAreDistinguished) {
    int fd = 123;
    EXPECT_EQ(serialport::open("/nonexistent/tty", &fd), Result::OpenFailed);
    EXPECT_EQ(fd, -1);
    EXPECT_EQ(serialport::open("", &fd), Result::InvalidArgument);
    EXPECT_EQ(serialport::open("/dev/null", &fd), Result::ConfigFailed);  // not a terminal
    EXPECT_EQ(fd, -1);
    // Each listed result must have its own text rather than the fallback string.
    for (Result r : {Result::Ok, Result::Busy, Result::Timeout, Result::HangUp})
        EXPECT_STRNE(serialport::resultText(r), "unknown result");
}

TEST(SerialPort, OpensPseudoTerminalRawAndExclusively) {
    Pty pty;
    ASSERT_FALSE(pty.path.empty());
    int fd = -1;
    ASSERT_EQ(serialport::open(pty.path.c_str(), &fd), Result::Ok);
    termios t{};
    ASSERT_EQ(::tcgetattr(fd, &t), 0);
    // Expected settings: 8 data bits, no parity, one stop bit, no hardware or software flow
    // control, non-canonical without echo, 115200 baud.
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | CSTOPB | CRTSCTS), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | INPCK), 0u);
    EXPECT_EQ(::cfgetospeed(&t), static_cast<speed_t>(B115200));

    int second = -1;
    // The first descriptor is still open, so a second open must report Busy; after close the same
    // path must open again.
    EXPECT_EQ(serialport::open(pty.path.c_str(), &second), Result::Busy);
    serialport::close(fd);
    ASSERT_EQ(serialport::open(pty.path.c_str(), &second), Result::Ok);  // lock released on close
    serialport::close(second);
}

TEST(SerialPort, WriteAndReadExactBytes) {
    Pty pty;
    int fd = -1;
    ASSERT_EQ(serialport::open(pty.path.c_str(), &fd), Result::Ok);
    const unsigned char out[3] = {0xAA, 0x0A,
                                  0xFF};  // 0x0A and 0xFF must pass unchanged in raw mode
    std::size_t done = 0;
    EXPECT_EQ(serialport::writeAll(fd, out, 3, 100, &done), Result::Ok);
    EXPECT_EQ(done, 3u);
    unsigned char got[3] = {};
    ASSERT_EQ(::read(pty.master, got, 3), 3);
    EXPECT_EQ(std::memcmp(out, got, 3), 0);

    // With ICRNL, IXON or canonical input these bytes would be changed or consumed, so an exact
    // match shows raw input.
    const unsigned char reply[4] = {0x0D, 0x11, 0x13, 0x00};  // CR, XON, XOFF, NUL
    ASSERT_EQ(::write(pty.master, reply, 4), 4);
    unsigned char in[4] = {};
    EXPECT_EQ(serialport::readExact(fd, in, 4, 500, &done), Result::Ok);
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(std::memcmp(in, reply, 4), 0);
    serialport::close(fd);
}

TEST(SerialPort, ShortReadTimesOutKeepingWhatArrived) {
    Pty pty;
    int fd = -1;
    ASSERT_EQ(serialport::open(pty.path.c_str(), &fd), Result::Ok);
    const unsigned char part[2] = {1, 2};
    ASSERT_EQ(::write(pty.master, part, 2), 2);
    unsigned char in[5] = {};
    std::size_t done = 0;
    const auto t0 = std::chrono::steady_clock::now();
    // Only 2 of 5 bytes arrive: readExact should wait the whole 150 ms, return Timeout and keep
    // the 2 bytes with done = 2. The 145 ms lower bound allows for clock rounding.
    EXPECT_EQ(serialport::readExact(fd, in, 5, 150, &done), Result::Timeout);
    const long elapsed = msSince(t0);
    EXPECT_GE(elapsed, 145);
    EXPECT_LT(elapsed, 1000);
    EXPECT_EQ(done, 2u);
    EXPECT_EQ(in[0], 1);
    EXPECT_EQ(in[1], 2);
    serialport::close(fd);
}

TEST(SerialPort, ZeroTimeoutTakesOnlyWhatIsThere) {
    Pty pty;
    int fd = -1;
    ASSERT_EQ(serialport::open(pty.path.c_str(), &fd), Result::Ok);
    unsigned char in[1] = {};
    std::size_t done = 9;
    // With nothing pending, a zero timeout must return Timeout at once and reset done from 9 to 0.
    EXPECT_EQ(serialport::readExact(fd, in, 1, 0, &done), Result::Timeout);
    EXPECT_EQ(done, 0u);
    const unsigned char one = 7;
    ASSERT_EQ(::write(pty.master, &one, 1), 1);
    ::usleep(20000);
    // The 20 ms sleep lets the byte reach the slave, so a zero-timeout read now finds it.
    EXPECT_EQ(serialport::readExact(fd, in, 1, 0, &done), Result::Ok);
    EXPECT_EQ(in[0], 7);
    serialport::close(fd);
}

TEST(SerialPort, FlushDiscardsPendingInput) {
    Pty pty;
    int fd = -1;
    ASSERT_EQ(serialport::open(pty.path.c_str(), &fd), Result::Ok);
    const unsigned char junk[3] = {9, 9, 9};
    ASSERT_EQ(::write(pty.master, junk, 3), 3);
    ::usleep(20000);
    // The 3 bytes are already queued, so after flush a 30 ms read must time out; done may be
    // nullptr.
    EXPECT_EQ(serialport::flush(fd), Result::Ok);
    unsigned char in[1] = {};
    EXPECT_EQ(serialport::readExact(fd, in, 1, 30, nullptr), Result::Timeout);
    EXPECT_EQ(serialport::flush(-1), Result::InvalidArgument);
    serialport::close(fd);
}

TEST(SerialPort, HangUpEndsReadAtOnce) {
    Pty pty;
    int fd = -1;
    ASSERT_EQ(serialport::open(pty.path.c_str(), &fd), Result::Ok);
    ::close(pty.slave);
    // Reset so the destructor does not close the descriptor a second time.
    pty.slave = -1;
    ::close(pty.master);  // the other end goes away
    pty.master = -1;
    unsigned char in[8] = {};
    const auto t0 = std::chrono::steady_clock::now();
    // With both pty ends closed, the read must end with HangUp long before its 5000 ms timeout.
    EXPECT_EQ(serialport::readExact(fd, in, sizeof in, 5000, nullptr), Result::HangUp);
    EXPECT_LT(msSince(t0), 1000);
    const unsigned char b = 1;
    EXPECT_EQ(serialport::writeAll(fd, &b, 1, 5000, nullptr), Result::HangUp);
    EXPECT_LT(msSince(t0), 1000);
    serialport::close(fd);
}

TEST(SerialPort, InvalidArgumentsAreRefused) {
    unsigned char b = 0;
    EXPECT_EQ(serialport::writeAll(-1, &b, 1, 10, nullptr), Result::InvalidArgument);
    EXPECT_EQ(serialport::readExact(-1, &b, 1, 10, nullptr), Result::InvalidArgument);
    // A null output pointer is refused before anything is opened.
    EXPECT_EQ(serialport::open("/dev/null", nullptr), Result::InvalidArgument);
}
