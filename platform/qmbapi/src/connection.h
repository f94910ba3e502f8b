// One TCP connection to qmbd with its background reader: replies are matched to requests by
// sequence number, pushed data words are kept in a bounded buffer for QMB_Recv.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "base/deadline.h"
#include "base/timed_mutex.h"
#include "qmbwire.h"

namespace qmbapi {

using base::Deadline;

class Connection {
public:
    // Words the client keeps before it stops reading the socket (the server then queues or drops).
    static constexpr size_t MAX_BUFFERED_WORDS = 8u * 1024u * 1024u;
    static constexpr int MAX_SEND_WORDS_PER_FRAME = static_cast<int>(qmbwire::MAX_SEND_PAYLOAD / 4);

    ~Connection();
    // Connects within timeoutMs; on failure returns a negative code.
    static int connect(uint32_t address, uint16_t port, int timeoutMs,
                       std::shared_ptr<Connection>* out);
    // Takes over a connected, blocking stream socket and starts its reader (connect uses it;
    // the fuzz target feeds the reader through a socket pair).
    static std::shared_ptr<Connection> adopt(int fd);

    // One request frame and its reply payload (status stripped). Returns the status or a negative
    // code.
    int request(uint16_t op, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
                int timeoutMs);
    int request(uint16_t op, const std::vector<uint8_t>& payload, std::vector<uint8_t>* reply,
                const Deadline& deadline);

    int sendWords(const uint32_t* words, int count, const Deadline& deadline);
    // With a filter, only words w with (w & mask) == value are returned; the others are dropped.
    int recvWords(uint32_t* words, uint32_t* marks, int count, const Deadline& deadline,
                  bool filter = false, uint32_t mask = 0, uint32_t value = 0);
    int purge();
    int available();
    bool takeOverflow();  // true once after words were lost

    base::TimedMutex& sendLock() { return sendMutex_; }
    base::TimedMutex& recvLock() { return recvMutex_; }

    void close();
    bool alive();

    bool refused = false;  // opened with -10: queries answer -10, IsOpened says not open

private:
    Connection() = default;
    int writeFrame(uint16_t kind, uint16_t op, uint32_t seq, const void* payload, size_t size,
                   const Deadline& deadline);
    void readerLoop();
    void die(int code);

    struct Chunk {
        uint32_t mark = 0;
        int marker = 0;  // 0 data, else the push op of a receive fault mark
        std::vector<uint32_t> words;
        size_t pos = 0;
    };

    int fd_ = -1;
    std::thread reader_;
    base::TimedMutex writeMutex_;  // one frame at a time on the socket
    base::TimedMutex sendMutex_;
    base::TimedMutex recvMutex_;

    std::mutex m_;
    std::condition_variable cv_;
    bool dead_ = false;
    int deadCode_ = 0;
    bool closing_ = false;
    uint32_t nextSeq_ = 1;
    std::set<uint32_t> waiting_;
    std::map<uint32_t, std::vector<uint8_t>> replies_;
    std::deque<Chunk> chunks_;
    // Word buffers of chunks already taken, kept for the next frames so that a stream is read
    // into buffers that are already there.
    std::vector<std::vector<uint32_t>> spare_;
    void recycle(std::vector<uint32_t>&& words);
    size_t buffered_ = 0;
    bool overflow_ = false;
};

}  // namespace qmbapi
