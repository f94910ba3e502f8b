/*
 * Serves one client socket with two threads: readerLoop reads request frames and handles them in
 * order, while writerLoop sends queued replies and pushed words. The threads meet at one queue
 * guarded by qm_ and signalled by qcv_; closing_, set under that mutex, is the shared stop flag.
 * Separate counters track queued reply bytes and data words and bytes, so data is dropped when its
 * cap is reached and reading pauses while replies pile up. A connection opens as control, as a
 * whole crate, or as one claimed module slot, which it gives back on close or exit. After
 * construction the owner calls start; the destructor shuts down, joins both threads and closes the
 * descriptor.
 */
#include "client_conn.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "qmbapi.h"
#include "qmbd/server.h"
#include "qmbwire.h"
#include "request_reader.h"
#include "sockio.h"

namespace qmbd {

using qmbsock::writeAllGather;

namespace {

constexpr int NO_CRATE = -1;  // a control connection that answers no crate's queries

// Opening a control connection stays possible while muted, so the switch can be turned off.
bool isControlOpen(uint16_t op, const std::vector<uint8_t>& body) {
    // The open body begins with a fixed-size NUL-padded serial field; strnlen stops at the first
    // NUL or at the field size, so an unterminated field is read whole.
    if (op != qmbwire::OP_OPEN || body.size() < QMB_SERIAL_SIZE) return false;
    std::string serial(reinterpret_cast<const char*>(body.data()),
                       strnlen(reinterpret_cast<const char*>(body.data()), QMB_SERIAL_SIZE));
    return serial.empty() || serial == QMB_CONTROL_SERIAL;
}

}  // namespace

// The first-request deadline starts at construction, so any time before start() counts against the
// client.
ClientConn::ClientConn(Server* server, int fd)
    : server_(server),
      fd_(fd),
      firstRequestBy_(base::Deadline::afterMs(server->firstRequestTimeoutMs())) {
    markActive();
}

void ClientConn::markActive() {
    // Stores a raw steady-clock tick count, comparable only with other steady-clock readings.
    activeAt_ = std::chrono::steady_clock::now().time_since_epoch().count();
}

ClientConn::~ClientConn() {
    // shutdown comes before join: it wakes the writer and breaks the reader's blocking read,
    // without which join could wait forever.
    shutdown();
    join();
    ::close(fd_);
}

void ClientConn::start() {
    reader_ = std::thread([this] { readerLoop(); });
    writer_ = std::thread([this] { writerLoop(); });
}

void ClientConn::shutdown() {
    {
        std::lock_guard<std::mutex> g(qm_);
        // closing_ is set under qm_ so that no waiter can miss the notify between checking its
        // predicate and going to sleep.
        closing_ = true;
        qcv_.notify_all();
    }
    ::shutdown(fd_, SHUT_RDWR);
}

void ClientConn::join() {
    if (reader_.joinable()) reader_.join();
    if (writer_.joinable()) writer_.join();
}

// The header's length covers the leading word and the payload.
ClientConn::Item ClientConn::makeItem(qmbwire::Kind kind, uint16_t op, uint32_t seq,
                                      const uint32_t* lead, const void* payload, size_t size) {
    Item item;
    item.hasLead = lead != nullptr;
    if (lead) item.lead = *lead;
    // The length leaves out the header itself: a reply with its status word and a 12-byte payload
    // carries 16.
    item.header = qmbwire::makeHeader(kind, op, seq, static_cast<uint32_t>((lead ? 4 : 0) + size));
    const auto* bytes = static_cast<const uint8_t*>(payload);
    if (size) item.payload.assign(bytes, bytes + size);
    return item;
}

ClientConn::Item ClientConn::makeDataItem(const uint32_t* words, size_t count, bool data) {
    // Every data push is stamped with the current time mark as its leading word.
    const uint32_t mark = server_->context()->timeMarkUs();
    Item item = makeItem(qmbwire::KIND_PUSH, qmbwire::PUSH_DATA, 0, &mark, words, count * 4);
    item.data = data;
    item.words = count;
    return item;
}

void ClientConn::enqueue(Item item) {
    std::lock_guard<std::mutex> g(qm_);
    enqueueLocked(std::move(item));
}

void ClientConn::enqueueLocked(Item item) {
    // Once closing, nothing is queued or counted, so the counters stay in step with the queue.
    if (closing_) return;
    // Data and replies are counted apart, so a data flood does not block replies and the reader's
    // reply-room check ignores data.
    if (item.data) {
        queuedDataWords_ += item.words;
        queuedDataBytes_ += item.cost();
    } else {
        queuedReplyBytes_ += item.cost();
    }
    queue_.push_back(std::move(item));
    qcv_.notify_all();
}

void ClientConn::emitAnswers(const uint32_t* words, size_t count) {
    if (count == 0) return;
    enqueue(makeDataItem(words, count, false));
}

void ClientConn::emitLateAnswers(const uint32_t* words, size_t count, int delayMs) {
    if (count == 0) return;
    Item item = makeDataItem(words, count, false);
    // writerLoop holds this item, and everything queued after it, until the due time.
    item.due = std::chrono::steady_clock::now() + std::chrono::milliseconds(delayMs);
    enqueue(std::move(item));
}

void ClientConn::emitData(const uint32_t* words, size_t count) {
    if (count == 0) return;
    Item item = makeDataItem(words, count, true);
    std::lock_guard<std::mutex> g(qm_);
    // An item that does not fit is dropped whole, never split, and all its words count as lost.
    if (queuedDataBytes_ + item.cost() > MAX_QUEUED_DATA_BYTES) {
        // The module's buffer overflows: the words are lost, and the client learns how many.
        noteLostLocked(count);
        return;
    }
    enqueueLocked(std::move(item));
}

void ClientConn::noteLostLocked(size_t count) {
    // Only the first loss since the last dropData sends an overflow push, carrying that first
    // count; later losses only grow lostWords_, which dataBacklog reports.
    const bool first = lostWords_ == 0;
    lostWords_ += count;
    if (!first || closing_) return;
    const uint32_t lost = static_cast<uint32_t>(count);
    enqueueLocked(makeItem(qmbwire::KIND_PUSH, qmbwire::PUSH_OVERFLOW, 0, &lost));
}

void ClientConn::reportLost(size_t words) {
    std::lock_guard<std::mutex> g(qm_);
    noteLostLocked(words);
}

void ClientConn::dropData() {
    std::lock_guard<std::mutex> g(qm_);
    std::deque<Item> kept;
    // Replies and markers stay queued in their order; only data items go, and the loss count
    // restarts so the next overflow is pushed again.
    for (auto& item : queue_)
        if (!item.data) kept.push_back(std::move(item));
    queue_.swap(kept);
    queuedDataWords_ = 0;
    queuedDataBytes_ = 0;
    lostWords_ = 0;
    qcv_.notify_all();
}

size_t ClientConn::queuedData() {
    std::lock_guard<std::mutex> g(qm_);
    return queuedDataWords_;
}

size_t ClientConn::dataRoom() {
    std::lock_guard<std::mutex> g(qm_);
    // One Item's size is counted as overhead before the remaining bytes are divided by 4 into
    // words; when that reaches the cap the room is 0.
    const size_t used = queuedDataBytes_ + sizeof(Item);
    return used >= MAX_QUEUED_DATA_BYTES ? 0 : (MAX_QUEUED_DATA_BYTES - used) / 4;
}

void ClientConn::dataBacklog(size_t* waiting, uint64_t* lost) {
    std::lock_guard<std::mutex> g(qm_);
    *waiting = queuedDataWords_;
    *lost = lostWords_;
}

bool ClientConn::pushMarker(uint16_t op) {
    std::lock_guard<std::mutex> g(qm_);
    // Markers are refused once queued reply bytes pass their own limit, and the false return tells
    // the caller nothing was queued.
    if (queuedReplyBytes_ > MAX_QUEUED_MARK_BYTES) return false;
    enqueueLocked(makeItem(qmbwire::KIND_PUSH, op, 0, nullptr));
    return true;
}

// Sends count words holding 0, 1, 2 and onward, wrapping at 2^32, in chunks of 64Ki words.
void ClientConn::flood(uint64_t count) {
    constexpr size_t CHUNK = 64 * 1024;
    std::vector<uint32_t> words(CHUNK);
    uint32_t counter = 0;
    while (count > 0) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(count, CHUNK));
        for (size_t i = 0; i < n; ++i) words[i] = counter++;
        // Wait while the queue is long, so the benchmark measures transfer, not memory.
        std::unique_lock<std::mutex> lock(qm_);
        // Waits until fewer than four chunks (256Ki words) are queued; the writer's notify after
        // each item it takes wakes this wait.
        qcv_.wait(lock, [&] { return closing_ || queuedDataWords_ < 4 * CHUNK; });
        if (closing_) return;
        lock.unlock();
        // Uses enqueue rather than emitData, so the data byte cap does not apply and no words
        // count as lost.
        enqueue(makeDataItem(words.data(), n, true));
        count -= n;
    }
}

void ClientConn::writerLoop() {
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> lock(qm_);
            // closing_ wins over a non-empty queue: queued items are abandoned once closing.
            qcv_.wait(lock, [&] { return closing_ || !queue_.empty(); });
            if (closing_) return;
            // Late answers hold back the queue, as a slow module holds back its channel.
            const auto due = queue_.front().due;
            // Only the front's due time is checked; wait_until also returns on any notify, and the
            // loop then checks again from the top.
            if (due > std::chrono::steady_clock::now()) {
                qcv_.wait_until(lock, due);
                continue;
            }
            item = std::move(queue_.front());
            queue_.pop_front();
            if (item.data) {
                queuedDataWords_ -= item.words;
                queuedDataBytes_ -= item.cost();
            } else {
                queuedReplyBytes_ -= item.cost();
            }
            // Wakes flood and waitForReplyRoom, which wait on the counters just lowered.
            qcv_.notify_all();
        }
        // Header, optional leading word and payload go out in a single gather write.
        iovec parts[3];
        int count = 0;
        parts[count++] = {&item.header, sizeof item.header};
        if (item.hasLead) parts[count++] = {&item.lead, sizeof item.lead};
        if (!item.payload.empty()) parts[count++] = {item.payload.data(), item.payload.size()};
        if (!writeAllGather(fd_, parts, count)) {
            // The client is gone: the reader stops too, also while it waits for reply room.
            std::lock_guard<std::mutex> g(qm_);
            closing_ = true;
            qcv_.notify_all();
            ::shutdown(fd_, SHUT_RDWR);
            return;
        }
    }
}

bool ClientConn::waitForReplyRoom() {
    std::unique_lock<std::mutex> lock(qm_);
    // Returns false once closing, which ends the reader loop.
    qcv_.wait(lock, [&] { return closing_ || queuedReplyBytes_ <= MAX_QUEUED_REPLY_BYTES; });
    return !closing_;
}

void ClientConn::reply(uint32_t seq, int32_t status, const void* payload, size_t size) {
    uint32_t statusWord;
    // memcpy keeps the bit pattern of negative status codes in the unsigned word.
    std::memcpy(&statusWord, &status, 4);  // the status goes out as its own bytes
    enqueue(makeItem(qmbwire::KIND_REPLY, 0, seq, &statusWord, payload, size));
}

void ClientConn::readerLoop() {
    qmbwire::FrameHeader h;
    std::vector<uint8_t> body;
    for (;;) {
        // A client that does not read its replies gets no more of them: its requests wait in
        // the socket, and once that is full, in the client.
        if (!waitForReplyRoom()) break;
        // Only a connection with a module open sends words; everything else stays small.
        const size_t maxPayload =
            state_ == State::Module ? qmbwire::MAX_SEND_PAYLOAD : qmbwire::MAX_CONTROL_PAYLOAD;
        // A bad or oversized frame, or one not whole in time, drops the client; so does a first
        // request that is not whole in time after the connection was accepted.
        const base::Deadline* wholeBy = proven_ ? nullptr : &firstRequestBy_;
        if (readRequest(fd_, maxPayload, wholeBy, server_->frameTimeoutMs(), &h, &body) !=
            ReadResult::Frame)
            break;
        proven_ = true;
        markActive();
        // Fault switch "stop answering": everything but the admin interface goes unanswered.
        if (server_->muted() && h.op != qmbwire::OP_ADMIN && !isControlOpen(h.op, body)) continue;
        inRequest_ = true;
        handleRequest(h.op, h.seq, body);
        inRequest_ = false;
        markActive();
    }
    // The module is released first, then the socket is shut and the writer woken; finished_ is set
    // only after all of that.
    releaseModule();
    ::shutdown(fd_, SHUT_RDWR);
    {
        std::lock_guard<std::mutex> g(qm_);
        closing_ = true;
        qcv_.notify_all();
    }
    finished_ = true;
}

bool ClientConn::ending() {
    std::lock_guard<std::mutex> g(qm_);
    return closing_;
}

bool ClientConn::closing() {
    {
        std::lock_guard<std::mutex> g(qm_);
        if (closing_) return true;
    }
    // Besides the flag, polls without waiting for a peer hang-up, so callers can see a client gone
    // before the reader notices.
    pollfd p{fd_, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void ClientConn::releaseModule() {
    // Does nothing without an open module, so both OP_CLOSE and reader exit may call it; the
    // module is detached before the server takes the slot back.
    if (!module_) return;
    module_->detach();
    server_->releaseModule(crate_, slot_, this);
    module_.reset();
    // Closed, not None, so any later OP_OPEN on this connection gets QMB_E_ALREADY_OPEN.
    state_ = State::Closed;
}

void ClientConn::handleRequest(uint16_t op, uint32_t seq, std::vector<uint8_t>& body) {
    // None, Refused and Closed count as not open for the query operations.
    const bool opened =
        state_ == State::Control || state_ == State::Crate || state_ == State::Module;
    switch (op) {
    case qmbwire::OP_OPEN: {
        if (state_ != State::None) return reply(seq, QMB_E_ALREADY_OPEN);
        // The body is the serial field followed by a 16-bit channel.
        if (body.size() < QMB_SERIAL_SIZE + 2) return reply(seq, QMB_E_PROTOCOL);
        std::string serial(reinterpret_cast<const char*>(body.data()),
                           strnlen(reinterpret_cast<const char*>(body.data()), QMB_SERIAL_SIZE));
        uint16_t channel = 0;
        qmbwire::get(body, QMB_SERIAL_SIZE, &channel);
        if (serial.empty() || serial == QMB_CONTROL_SERIAL) {
            // The empty serial also answers the crate queries of the first crate; the control
            // serial answers the control queries only.
            state_ = State::Control;
            // crate_ 0 lets the empty serial answer queries about the first crate; with no crates
            // configured it gets NO_CRATE.
            crate_ = serial.empty() && !server_->crateSerials().empty() ? 0 : NO_CRATE;
            return reply(seq, QMB_OK);
        }
        int crate = server_->findCrate(serial);
        if (crate < 0) return reply(seq, QMB_E_NO_CRATE);
        // Channel 0 opens the crate itself; channels 1 to QMB_SLOTS open one module.
        if (channel > QMB_SLOTS) return reply(seq, QMB_E_NO_MODULE);
        // Taken for both crate and module opens; for a crate it changes only the status, and the
        // connection still becomes Crate.
        const bool refused = server_->takeRefuseOpen();
        crate_ = crate;
        if (channel == 0) {
            // A crate in use elsewhere is opened all the same, shared: the client may list it.
            state_ = State::Crate;
            return reply(seq, refused ? QMB_E_IN_USE : QMB_OK);
        }
        if (refused) {
            state_ = State::Refused;
            return reply(seq, QMB_E_IN_USE);
        }
        std::shared_ptr<SimModule> module;
        // On failure state_ stays None, so the client may try another open.
        int rc = server_->claimModule(crate, channel, this, &module);
        if (rc != QMB_OK) return reply(seq, rc);
        state_ = State::Module;
        slot_ = channel;
        module_ = module;
        // attach hands the module a shared pointer to this connection, so the connection must
        // already be owned by a shared_ptr.
        module_->attach(shared_from_this());
        return reply(seq, QMB_OK);
    }
    case qmbwire::OP_PING: return reply(seq, QMB_OK);
    // Answers OK whether or not a module was open.
    case qmbwire::OP_CLOSE: releaseModule(); return reply(seq, QMB_OK);
    case qmbwire::OP_GET_CRATES: {
        if (!opened) return reply(seq, QMB_E_NOT_OPEN);
        if (server_->takeFailCrateList()) return reply(seq, QMB_E_SERVER);
        // Rows left unused stay all zeros; strncpy with one byte less than the row keeps each row
        // NUL-terminated and cuts longer serials.
        char table[QMB_MAX_CRATES][QMB_SERIAL_SIZE] = {};
        // A server whose crates are all switched off lists an empty table.
        if (server_->takeEmptyCrateList()) return reply(seq, QMB_OK, table, sizeof table);
        auto serials = server_->crateSerials();
        for (size_t i = 0; i < serials.size() && i < QMB_MAX_CRATES; ++i)
            std::strncpy(table[i], serials[i].c_str(), QMB_SERIAL_SIZE - 1);
        return reply(seq, QMB_OK, table, sizeof table);
    }
    case qmbwire::OP_GET_VERSION: {
        if (!opened) return reply(seq, QMB_E_NOT_OPEN);
        uint32_t v =
            static_cast<uint32_t>(server_->generation() & 0xFF) << 24 | Server::VERSION_LOW;
        return reply(seq, QMB_OK, &v, sizeof v);
    }
    case qmbwire::OP_GET_MODULES:
    case qmbwire::OP_GET_INFO:
    case qmbwire::OP_GET_DESCR: {
        if (!opened) return reply(seq, QMB_E_NOT_OPEN);
        int crate = crate_;
        // GET_DESCR may name another crate by serial; a short body or an empty serial falls back
        // to the connection's own crate.
        if (op == qmbwire::OP_GET_DESCR && body.size() >= QMB_SERIAL_SIZE && body[0] != 0) {
            std::string serial(
                reinterpret_cast<const char*>(body.data()),
                strnlen(reinterpret_cast<const char*>(body.data()), QMB_SERIAL_SIZE));
            crate = server_->findCrate(serial);
        } else if (crate == NO_CRATE) {
            return reply(seq, QMB_E_NOT_CRATE);
        }
        std::vector<uint8_t> info, descr, ids;
        // Also reached when a named serial is unknown, since findCrate then returns a negative
        // index.
        if (crate < 0 || !server_->crateInfo(crate, &info, &descr, &ids))
            return reply(seq, QMB_E_NO_CRATE);
        if (op == qmbwire::OP_GET_MODULES) {
            if (server_->takeRefuseModuleList()) return reply(seq, QMB_E_IN_USE);
            return reply(seq, QMB_OK, ids.data(), ids.size());
        }
        if (op == qmbwire::OP_GET_INFO) return reply(seq, QMB_OK, info.data(), info.size());
        return reply(seq, QMB_OK, descr.data(), descr.size());
    }
    case qmbwire::OP_SEND: {
        // Words are passed on only while a module is open, and a body that is not a multiple of 4
        // bytes is dropped.
        if (state_ != State::Module || body.size() % 4 != 0) return;  // no reply by design
        module_->onWords(reinterpret_cast<const uint32_t*>(body.data()), body.size() / 4);
        return;
    }
    case qmbwire::OP_ADMIN: {
        bool ok = false;
        // Answered in any state and even while muted; the text comes back either way, with
        // QMB_E_PARAM when ok stays false.
        std::string text = server_->admin(std::string(body.begin(), body.end()), &ok, this);
        return reply(seq, ok ? QMB_OK : QMB_E_PARAM, text.data(), text.size());
    }
    // Any operation not listed gets QMB_E_UNSUPPORTED.
    default: return reply(seq, QMB_E_UNSUPPORTED);
    }
}

}  // namespace qmbd
