// Small POSIX serial-port layer (termios) for instrument links.
//
// Contracts shared by every function:
// - A port is a plain file descriptor returned by open(); -1 is never a valid port.
// - Every read and write is bounded by its time-out, measured on the monotonic clock
//   (base::Deadline). A time-out of 0 means "do not wait": only what can move at once
//   moves. A negative time-out counts as 0. Nothing ever blocks without a bound.
// - End of file, EIO, POLLHUP and POLLERR end the call at once with Result::HangUp: the other
//   end is gone, and waiting out the time-out would only delay the failure.
// - A short transfer is never success: readExact() and writeAll() either move every byte
//   (Result::Ok) or fail; *done tells how many bytes did move before the failure.
// - Thread safety: the functions keep no state of their own and may be called from any thread,
//   but one port must be used by one thread at a time (a second reader would steal bytes).
// - The layer knows devices by path only; which device an instrument's port number means is the
//   instrument driver's business.
#pragma once

#include <cstddef>
#include <string>

namespace serialport {

enum class Result {
    Ok = 0,
    InvalidArgument,  // bad descriptor, null buffer, empty path
    OpenFailed,       // the device does not exist or cannot be opened
    Busy,             // another open holds the exclusive lock on the device
    ConfigFailed,     // the device refused the line settings (e.g. not a terminal)
    Timeout,          // the time-out ran out before every byte moved
    HangUp,           // end of file, EIO, POLLHUP or POLLERR: the line is dead
    IoError,          // any other system error
};

// Fixed English text of a result, never null.
const char* resultText(Result result);

// Opens `path` for reading and writing without becoming its controlling terminal, takes an
// exclusive advisory lock (flock, non-blocking: a locked device gives Busy), and sets the line
// to raw 8N1 at 115200 baud, parity off, no hardware or software flow control, receiver on,
// modem lines ignored; DTR and RTS are cleared where the device supports it (a pseudo-terminal
// answers ENOTTY, which is ignored). Pending input and output are discarded.
// On success *fd holds the port (non-blocking, close-on-exec); on failure it is -1.
Result open(const char* path, int* fd);

// Releases the lock and closes the port; -1 is accepted and ignored.
void close(int fd);

// Discards what is queued in both directions (received but unread, written but unsent).
Result flush(int fd);

// Writes all `size` bytes within `timeoutMs`. *done (may be null) gets the bytes written.
Result writeAll(int fd, const void* data, std::size_t size, int timeoutMs, std::size_t* done);

// Reads exactly `size` bytes within `timeoutMs`. A short read (fewer bytes before the time-out)
// gives Timeout with *done (may be null) telling how many arrived; the bytes stay in `data`.
Result readExact(int fd, void* data, std::size_t size, int timeoutMs, std::size_t* done);

}  // namespace serialport
