/*
 * Refuses connections the server cannot take. Each one is sent a full notice and has its sending
 * side shut; it is then either closed at once or kept in a bounded list. The accept loop polls the
 * kept ones through addPollEntries and hands the results to serve, which drains them and closes
 * those that are done.
 */
#include "full_refusals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "qmbwire.h"

namespace qmbd {

FullRefusals::~FullRefusals() {
    for (const auto& l : lingering_) ::close(l.fd);
}

void FullRefusals::refuse(int fd) {
    // Sixteen bytes into an empty socket buffer: written whole or not at all, without waiting.
    const qmbwire::FrameHeader notice =
        qmbwire::makeHeader(qmbwire::KIND_PUSH, qmbwire::PUSH_SERVER_FULL, 0, 0);
    const bool told = ::send(fd, &notice, sizeof notice, MSG_NOSIGNAL | MSG_DONTWAIT) ==
                      static_cast<ssize_t>(sizeof notice);
    ::shutdown(fd, SHUT_WR);
    // The connection is closed at once when the notice did not go out whole or the list is already
    // full.
    if (!told || lingering_.size() >= MAX_LINGERING) {
        ::close(fd);
        return;
    }
    lingering_.push_back({fd, base::Deadline::afterMs(LINGER_MS)});
}

void FullRefusals::addPollEntries(std::vector<pollfd>* entries) const {
    for (const auto& l : lingering_) entries->push_back({l.fd, POLLIN, 0});
}

void FullRefusals::serve(const pollfd* entries, size_t count) {
    std::vector<Lingering> kept;
    for (size_t i = 0; i < lingering_.size(); ++i) {
        const Lingering& l = lingering_[i];
        bool done = l.until.expired();
        // The fd check guards against poll entries that no longer line up with the list.
        if (!done && i < count && entries[i].fd == l.fd && entries[i].revents != 0) {
            char sink[4096];
            const ssize_t n = ::recv(l.fd, sink, sizeof sink, MSG_DONTWAIT);
            done = n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR);
        }
        if (done)
            ::close(l.fd);
        else
            kept.push_back(l);
    }
    lingering_.swap(kept);
}

}  // namespace qmbd
