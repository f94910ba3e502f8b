/*
 * Implements the port functions on a non-blocking descriptor. Each transfer tries the system call
 * first; on EAGAIN it waits in waitFor() with poll() for readiness or the deadline, then tries
 * again. open() applies every line setting in one pass and hands out the descriptor only after all
 * of them succeed. Errors become Result values, with EIO, EPIPE, ENXIO and ECONNRESET counted as a
 * hang-up.
 */
#include "serialport/serialport.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "base/deadline.h"

namespace serialport {

using base::Deadline;

namespace {

constexpr speed_t LINE_SPEED = B115200;

bool isHangUpErrno(int e) { return e == EIO || e == EPIPE || e == ENXIO || e == ECONNRESET; }

// Waits until `fd` is ready for `events` or the deadline passes.
// Returns Ok when ready, Timeout, HangUp or IoError.
Result waitFor(int fd, short events, const Deadline& deadline) {
    for (;;) {
        pollfd p{fd, events, 0};
        // poll waits at most the time left, and an interrupted poll restarts with what then
        // remains.
        const int n = ::poll(&p, 1, deadline.remainingMs());
        if (n < 0) {
            if (errno == EINTR) continue;
            return Result::IoError;
        }
        if (n == 0) return Result::Timeout;
        if (p.revents & POLLNVAL) return Result::InvalidArgument;
        // Readiness is checked before hang-up. Bytes still buffered can then be read, and the
        // transfer's own call reports the end of file or error.
        if (p.revents & events) return Result::Ok;  // let the transfer itself see EOF or EIO
        if (p.revents & (POLLHUP | POLLERR)) return Result::HangUp;
        // Any other set of events loops again while time is left.
        if (deadline.expired()) return Result::Timeout;
    }
}

}  // namespace

const char* resultText(Result result) {
    switch (result) {
    case Result::Ok: return "ok";
    case Result::InvalidArgument: return "invalid argument";
    case Result::OpenFailed: return "device cannot be opened";
    case Result::Busy: return "device is in use by another program";
    case Result::ConfigFailed: return "device refused the line settings";
    case Result::Timeout: return "time-out";
    case Result::HangUp: return "line hung up";
    case Result::IoError: return "input/output error";
    }
    // Reached only for a value outside the enumerators.
    return "unknown result";
}

Result open(const char* path, int* fd) {
    if (!fd) return Result::InvalidArgument;
    *fd = -1;
    if (!path || !*path) return Result::InvalidArgument;

    const int f = ::open(path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // *fd already holds -1 from above, so every failure leaves it so.
    if (f < 0) return Result::OpenFailed;

    if (::flock(f, LOCK_EX | LOCK_NB) != 0) {
        // The descriptor is closed on each failure path after it was opened, so none is handed
        // back half-configured.
        const Result r = (errno == EWOULDBLOCK) ? Result::Busy : Result::OpenFailed;
        ::close(f);
        return r;
    }

    termios tio{};
    if (::tcgetattr(f, &tio) != 0) {
        ::close(f);
        return Result::ConfigFailed;
    }
    ::cfmakeraw(&tio);
    // Together with the next line this gives 8 data bits, one stop bit, no parity, no hardware
    // flow control, receiver on and modem status ignored.
    tio.c_cflag &= ~static_cast<tcflag_t>(CSIZE | CSTOPB | PARENB | CRTSCTS);
    tio.c_cflag |= CS8 | CREAD | CLOCAL;
    tio.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | IXANY | INPCK);
    // VMIN 1 with a non-blocking descriptor: an empty line answers EAGAIN, so a read of 0 bytes
    // can only mean a hang-up (with VMIN 0 the terminal would also answer 0 when merely idle).
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    // Both directions get the same speed before the settings are applied at once with TCSANOW.
    if (::cfsetispeed(&tio, LINE_SPEED) != 0 || ::cfsetospeed(&tio, LINE_SPEED) != 0 ||
        ::tcsetattr(f, TCSANOW, &tio) != 0) {
        ::close(f);
        return Result::ConfigFailed;
    }

    // Modem lines: a pseudo-terminal has none and answers ENOTTY or EINVAL; that is fine.
    int lines = TIOCM_DTR | TIOCM_RTS;
    (void)::ioctl(f, TIOCMBIC, &lines);

    (void)::tcflush(f, TCIOFLUSH);
    *fd = f;
    return Result::Ok;
}

void close(int fd) {
    // The lock is released before the descriptor is closed.
    if (fd < 0) return;
    (void)::flock(fd, LOCK_UN);
    ::close(fd);
}

Result flush(int fd) {
    if (fd < 0) return Result::InvalidArgument;
    if (::tcflush(fd, TCIOFLUSH) != 0)
        return errno == EBADF ? Result::InvalidArgument : Result::IoError;
    return Result::Ok;
}

Result writeAll(int fd, const void* data, std::size_t size, int timeoutMs, std::size_t* done) {
    std::size_t written = 0;
    if (done) *done = 0;
    // A null buffer is accepted only with size 0, which returns Ok without any write.
    if (fd < 0 || (!data && size)) return Result::InvalidArgument;
    const auto* p = static_cast<const unsigned char*>(data);
    // When the deadline has already passed, as with a time-out of 0, the write below is still
    // tried once. What fits at once is written, then EAGAIN ends the call with Timeout.
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    Result result = Result::Ok;
    while (written < size) {
        const ssize_t n = ::write(fd, p + written, size - written);
        if (n > 0) {
            written += static_cast<std::size_t>(n);
            continue;
        }
        // A write of 0 bytes is neither progress nor an error, so it falls through to the wait as
        // EAGAIN does.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            result = isHangUpErrno(errno) ? Result::HangUp : Result::IoError;
            break;
        }
        if (deadline.expired()) {
            result = Result::Timeout;
            break;
        }
        result = waitFor(fd, POLLOUT, deadline);
        if (result != Result::Ok) break;
    }
    // *done gets the count moved so far on every exit after the checks, including a partial count
    // on Timeout or HangUp.
    if (done) *done = written;
    return result;
}

Result readExact(int fd, void* data, std::size_t size, int timeoutMs, std::size_t* done) {
    std::size_t got = 0;
    if (done) *done = 0;
    // Size 0 skips the loop and returns Ok with *done 0.
    if (fd < 0 || (!data && size)) return Result::InvalidArgument;
    auto* p = static_cast<unsigned char*>(data);
    const Deadline deadline = Deadline::afterMs(timeoutMs);
    Result result = Result::Ok;
    while (got < size) {
        const ssize_t n = ::read(fd, p + got, size - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {  // end of file: the other side closed
            result = Result::HangUp;
            break;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK) {
            result = isHangUpErrno(errno) ? Result::HangUp : Result::IoError;
            break;
        }
        // Checked only after a read attempt, so a time-out of 0 still takes bytes already waiting.
        if (deadline.expired()) {
            result = Result::Timeout;
            break;
        }
        result = waitFor(fd, POLLIN, deadline);
        if (result != Result::Ok) break;
    }
    if (done) *done = got;
    return result;
}

}  // namespace serialport
