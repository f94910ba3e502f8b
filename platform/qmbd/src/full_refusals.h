// Connections the server has no place for: each is told at once that the server is full, then
// kept until its client hangs up or a short while has passed, its bytes read and dropped, so that
// the closing does not reset the connection before the client has read why. Used by the accept
// thread alone.
#pragma once

#include <poll.h>

#include <vector>

#include "base/deadline.h"

namespace qmbd {

class FullRefusals {
public:
    // Connections waiting for their client to hang up at once; beyond, one is closed as soon as
    // it is told.
    static constexpr size_t MAX_LINGERING = 32;
    // How long a refused connection waits for its client to hang up.
    static constexpr int LINGER_MS = 2000;

    FullRefusals() = default;
    ~FullRefusals();
    FullRefusals(const FullRefusals&) = delete;
    FullRefusals& operator=(const FullRefusals&) = delete;

    // Tells the client of `fd` that the server is full and takes the descriptor over.
    void refuse(int fd);
    // Appends what to poll for the lingering connections.
    void addPollEntries(std::vector<pollfd>* entries) const;
    // Drops what the clients sent; closes the connections whose client hung up or whose time
    // is up. `entries`: what was polled, as addPollEntries added it.
    void serve(const pollfd* entries, size_t count);

private:
    struct Lingering {
        int fd;
        base::Deadline until;
    };
    std::vector<Lingering> lingering_;
};

}  // namespace qmbd
