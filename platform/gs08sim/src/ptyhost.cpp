// Serves the instrument model on the master side of a pseudo-terminal.
#include "base/atomic_file.h"
#include "base/deadline.h"
#include "gs08sim/gs08sim.h"

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace gs08sim {

namespace {

constexpr int SERVICE_POLL_MS = 50;
// A frame that stops arriving for this long is dropped, so a half frame never glues onto the
// next request.
constexpr int INTER_BYTE_TIMEOUT_MS = 100;
constexpr int REPLY_WRITE_TIMEOUT_MS = 1000;

void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

struct PtyHost::Impl {
    std::shared_ptr<Instrument> instrument;
    mutable std::mutex mutex;  // guards the paths and descriptors against start/stop races
    int master = -1;
    int slave = -1;
    int wake[2] = {-1, -1};
    std::string slavePath;
    std::string linkPath;
    std::thread thread;
    std::atomic<bool> running{false};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> hungUp{false};

    // Waits up to `ms`, returning early (false) when stop() asks the thread to end.
    bool sleepUnlessStopped(int ms) {
        pollfd p{wake[0], POLLIN, 0};
        const base::Deadline end = base::Deadline::afterMs(ms);
        while (!stopRequested) {
            if (end.expired()) return true;
            ::poll(&p, 1, end.remainingMs());
        }
        return false;
    }

    bool writeReply(const std::vector<std::uint8_t>& bytes) {
        std::size_t done = 0;
        const base::Deadline end = base::Deadline::afterMs(REPLY_WRITE_TIMEOUT_MS);
        while (done < bytes.size() && !stopRequested) {
            const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<std::size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN) return false;
            if (end.expired()) return false;
            pollfd p{master, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
        return done == bytes.size();
    }

    void hangUp() {
        hungUp = true;  // before the close: whoever sees the line die also sees the flag
        std::lock_guard<std::mutex> lock(mutex);
        closeFd(master);
        closeFd(slave);
    }

    void serve() {
        RequestParser parser;
        std::uint8_t buf[1024];
        // A request left incomplete for longer than this after its last byte is dropped.
        auto partialRequest = base::Deadline::afterMs(INTER_BYTE_TIMEOUT_MS);
        while (!stopRequested && !hungUp) {
            pollfd fds[2] = {{master, POLLIN, 0}, {wake[0], POLLIN, 0}};
            const int n = ::poll(fds, 2, SERVICE_POLL_MS);
            if (stopRequested) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (fds[0].revents & POLLIN) {
                const ssize_t got = ::read(master, buf, sizeof buf);
                if (got > 0) {
                    parser.feed(buf, static_cast<std::size_t>(got));
                    partialRequest = base::Deadline::afterMs(INTER_BYTE_TIMEOUT_MS);
                }
            } else if (fds[0].revents & (POLLHUP | POLLERR)) {
                // Cannot happen while we hold our own slave open; avoid a busy loop if it does.
                sleepUnlessStopped(SERVICE_POLL_MS);
            }
            Request request;
            while (!stopRequested && parser.next(&request)) {
                const Instrument::Reply reply = instrument->process(request);
                if (reply.delayMs > 0 && !sleepUnlessStopped(reply.delayMs)) break;
                if (reply.hangUp) {
                    hangUp();
                    break;
                }
                if (!reply.bytes.empty()) writeReply(reply.bytes);
            }
            if (parser.pendingBytes() > 0 && partialRequest.expired()) parser.reset();
        }
        running = false;
    }
};

PtyHost::PtyHost(std::shared_ptr<Instrument> instrument) : d_(std::make_unique<Impl>()) {
    d_->instrument = instrument ? std::move(instrument) : std::make_shared<Instrument>();
}

PtyHost::~PtyHost() { stop(); }

bool PtyHost::start(std::string* error) {
    auto fail = [&](const std::string& what) {
        if (error) *error = what + ": " + std::strerror(errno);
        closeFd(d_->master);
        closeFd(d_->slave);
        closeFd(d_->wake[0]);
        closeFd(d_->wake[1]);
        return false;
    };
    // A host that hung up may still be winding its thread down: start it again on a fresh
    // terminal rather than report the dead one as running.
    if (d_->running && !d_->hungUp) return true;
    stop();
    std::lock_guard<std::mutex> lock(d_->mutex);
    char name[256] = {};
    if (::openpty(&d_->master, &d_->slave, name, nullptr, nullptr) != 0) return fail("openpty");
    // Raw at once: a cooked, echoing line would bounce the driver's bytes back before it
    // sets its own line discipline.
    termios tio{};
    if (::tcgetattr(d_->master, &tio) != 0) return fail("tcgetattr");
    ::cfmakeraw(&tio);
    if (::tcsetattr(d_->master, TCSANOW, &tio) != 0) return fail("tcsetattr");
    ::fcntl(d_->master, F_SETFL, ::fcntl(d_->master, F_GETFL) | O_NONBLOCK);
    ::fcntl(d_->master, F_SETFD, FD_CLOEXEC);
    ::fcntl(d_->slave, F_SETFD, FD_CLOEXEC);
    if (::pipe2(d_->wake, O_CLOEXEC | O_NONBLOCK) != 0) return fail("pipe");
    d_->slavePath = name;
    d_->stopRequested = false;
    d_->hungUp = false;
    d_->running = true;
    d_->thread = std::thread([impl = d_.get()] { impl->serve(); });
    return true;
}

std::string PtyHost::slavePath() const {
    std::lock_guard<std::mutex> lock(d_->mutex);
    return d_->slavePath;
}

bool PtyHost::linkAt(const std::string& path, std::string* error) {
    std::lock_guard<std::mutex> lock(d_->mutex);
    if (d_->slavePath.empty()) {
        if (error) *error = "the simulator is not started";
        return false;
    }
    // Only a link is replaced: a file or directory under that name is the user's, not ours.
    struct stat st;
    if (::lstat(path.c_str(), &st) == 0 && !S_ISLNK(st.st_mode)) {
        if (error) *error = "cannot link " + path + ": it exists and is not a link";
        return false;
    }
    if (!base::replaceSymlink(path, d_->slavePath, error)) return false;
    if (!d_->linkPath.empty() && d_->linkPath != path) ::unlink(d_->linkPath.c_str());
    d_->linkPath = path;
    return true;
}

void PtyHost::stop() {
    d_->stopRequested = true;
    if (d_->wake[1] >= 0) {
        const char b = 1;
        (void)!::write(d_->wake[1], &b, 1);
    }
    if (d_->thread.joinable()) d_->thread.join();
    std::lock_guard<std::mutex> lock(d_->mutex);
    closeFd(d_->master);
    closeFd(d_->slave);
    closeFd(d_->wake[0]);
    closeFd(d_->wake[1]);
    if (!d_->linkPath.empty()) ::unlink(d_->linkPath.c_str());
    d_->linkPath.clear();
    d_->running = false;
}

bool PtyHost::running() const { return d_->running; }
bool PtyHost::hungUp() const { return d_->hungUp; }
Instrument& PtyHost::instrument() { return *d_->instrument; }
std::shared_ptr<Instrument> PtyHost::instrumentPtr() const { return d_->instrument; }

}  // namespace gs08sim
