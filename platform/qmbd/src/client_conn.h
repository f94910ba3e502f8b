// One client connection of the server: a reader thread that answers requests and hands module
// words to the simulation, a writer thread that drains the outgoing queue. The queue is bounded
// so that a client that does not read cannot make the server grow: data words queue up to a
// bound in bytes, beyond it they are dropped and the client is told how many were lost; replies,
// module answers and notices are never dropped, instead the reader stops taking requests while
// they are above their bound, so the client waits on its own unread replies. The words of one
// request that ask for more answers than that bound wait the same way between their pieces.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/deadline.h"
#include "qmbd/sim.h"
#include "qmbwire.h"

namespace qmbd {

class Server;

class ClientConn : public WordSink, public std::enable_shared_from_this<ClientConn> {
public:
    // Bounds of the outgoing queue in bytes, each queued frame counted with its bookkeeping.
    // Data beyond its bound is lost (the module's buffer overflows).
    static constexpr size_t MAX_QUEUED_DATA_BYTES = 4u * 1024u * 1024u;
    // The reader takes no further request while replies, answers and notices above this wait.
    static constexpr size_t MAX_QUEUED_REPLY_BYTES = 64u * 1024u;
    // Receive marks that other connections queue (an admin's fail-recv) stop here: a client
    // that reads nothing gets no more of them.
    static constexpr size_t MAX_QUEUED_MARK_BYTES = 1024u * 1024u;

    ClientConn(Server* server, int fd);
    ~ClientConn() override;

    void start();
    void shutdown();  // ends both threads soon
    void join();
    bool finished() const { return finished_.load(); }
    // True once the connection is being shut down or its client has hung up: its module channel
    // is about to be released.
    bool closing();
    bool isModule() const { return state_ == State::Module; }
    // True once the client has sent a whole, valid request.
    bool proven() const { return proven_.load(); }
    // True once the connection is being shut down (by the server or because its client left).
    bool ending();
    const base::Deadline& firstRequestBy() const { return firstRequestBy_; }
    // True while a request is being handled (an open may wait for its module meanwhile): the
    // connection is busy, not idle, however long ago the request began.
    bool inRequest() const { return inRequest_.load(); }
    // When the connection was accepted, or last began or ended handling a request.
    std::chrono::steady_clock::time_point activeAt() const {
        return std::chrono::steady_clock::time_point(
            std::chrono::steady_clock::duration(activeAt_.load()));
    }

    void emitAnswers(const uint32_t* words, size_t count) override;
    bool waitForAnswerRoom() override { return waitForReplyRoom(); }
    void emitLateAnswers(const uint32_t* words, size_t count, int delayMs) override;
    void emitData(const uint32_t* words, size_t count) override;
    void dropData() override;
    void reportLost(size_t words) override;
    size_t queuedData() override;
    size_t dataRoom() override;
    // The data words waiting to be sent, and those lost since the last drop of the queue.
    void dataBacklog(size_t* waiting, uint64_t* lost);
    // Queues a receive mark; false (nothing queued) when the client has left too many unread.
    bool pushMarker(uint16_t op);
    // Pushes `count` counter words as fast as the client takes them (throughput benchmark).
    void flood(uint64_t count);

private:
    enum class State { None, Control, Crate, Module, Refused, Closed };
    // One outgoing frame: its header, an optional leading word (time mark, status, lost count)
    // and the payload, sent together by one gather write.
    struct Item {
        qmbwire::FrameHeader header{};
        uint32_t lead = 0;
        bool hasLead = false;
        std::vector<uint8_t> payload;
        bool data = false;
        size_t words = 0;
        // Not sent before this; what is queued behind it waits too.
        std::chrono::steady_clock::time_point due{};
        // What the item holds in memory while queued.
        size_t cost() const { return sizeof(Item) + payload.capacity(); }
    };
    static Item makeItem(qmbwire::Kind kind, uint16_t op, uint32_t seq, const uint32_t* lead,
                         const void* payload = nullptr, size_t size = 0);

    void markActive();
    void readerLoop();
    void writerLoop();
    void handleRequest(uint16_t op, uint32_t seq, std::vector<uint8_t>& body);
    void releaseModule();  // detaches the module and frees its channel for the next open
    void reply(uint32_t seq, int32_t status, const void* payload = nullptr, size_t size = 0);
    void enqueue(Item item);
    void enqueueLocked(Item item);  // qm_ held
    // Waits until the client has read its replies down to their bound; false once closing.
    bool waitForReplyRoom();
    Item makeDataItem(const uint32_t* words, size_t count, bool data);
    // Counts lost words; the first loss since the last drop is pushed to the client. qm_ held.
    void noteLostLocked(size_t count);

    Server* server_;
    int fd_;
    std::thread reader_, writer_;
    std::atomic<bool> finished_{false};
    std::atomic<bool> proven_{false};
    std::atomic<bool> inRequest_{false};
    const base::Deadline firstRequestBy_;  // set when accepted
    std::atomic<std::chrono::steady_clock::rep> activeAt_;

    std::mutex qm_;
    std::condition_variable qcv_;
    std::deque<Item> queue_;
    size_t queuedDataWords_ = 0;
    size_t queuedDataBytes_ = 0;   // the data items' cost
    size_t queuedReplyBytes_ = 0;  // every other item's cost
    uint64_t lostWords_ = 0;
    bool closing_ = false;

    // Touched by the reader thread only.
    State state_ = State::None;
    int crate_ = -1, slot_ = 0;
    std::shared_ptr<SimModule> module_;
};

}  // namespace qmbd
