// Serial link: the one request/reply transaction, port open and close.
#include <chrono>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "gs08protocol/gs08_protocol.h"
#include "internal.h"
#include "serialport/serialport.h"

namespace gs08 {

int Exchange(GS08Context* ctx, int code, const void* request, void* reply) {
    const gs08proto::CommandRow row = gs08proto::commandRow(code);
    if (!ctx || row.tx < 2) {
        setMessage(text::BAD_INPUT);
        return -1;
    }
    const int fd = ctx->handle;
    if (fd < 0) {
        setMessage(text::NOT_OPEN);
        return -1;
    }
    std::uint8_t frame[gs08proto::MAX_FRAME_BYTES];
    const std::size_t txSize = gs08proto::buildRequest(
        code, static_cast<const std::uint8_t*>(request), row.tx > 3 ? row.tx - 3u : 0, frame);

    serialport::flush(fd);
    bool failed = false;
    const serialport::Result written =
        serialport::writeAll(fd, frame, txSize, WRITE_TIMEOUT_MS, nullptr);
    if (written != serialport::Result::Ok) failed = true;

    // A dead line fails at once; after any other write failure the reply is still awaited,
    // as a late instrument may yet answer.
    if (written != serialport::Result::HangUp) {
        std::memset(frame, 0, sizeof frame);
        const serialport::Result read =
            serialport::readExact(fd, frame, row.rx, row.timeoutMs, nullptr);
        if (read != serialport::Result::Ok || !gs08proto::replyValid(frame, row.rx)) {
            failed = true;
        } else if (!failed) {
            ctx->status = gs08proto::replyStatus(frame);
            if (row.rx > 3 && reply) std::memcpy(reply, frame + 2, row.rx - 3u);
        }
    }
    serialport::flush(fd);  // nothing of this exchange may leak into the next one
    ctx->exchangeCount += 1;

    if (failed) {
        ctx->errorCount += 1;
        setMessage(text::EXCHANGE_FAILED);
        return -1;
    }
    const std::uint8_t bits = static_cast<std::uint8_t>(ctx->status & 0xFF);
    if (bits & 0x04) ctx->statusUCount += 1;
    if (bits & 0x08) ctx->statusICount += 1;
    if (bits & 0x10) ctx->statusECount += 1;
    if (bits & 0x1C)
        formatMessage(text::EXCHANGE_STATUS, (bits & 0x04) ? "U" : "", (bits & 0x08) ? "I" : "",
                      (bits & 0x10) ? "E" : "");
    else
        setMessage(text::DONE);
    return 0;
}

}  // namespace gs08

namespace {

// Which context opened which port descriptor. A close gives back only what its own context
// opened: a context that was never opened (zero-filled: handle 0) or a copy of another one must
// not close the process's standard input or a port still in use.
std::mutex portOwnersMutex;
std::map<int, const GS08Context*> portOwners;

void adoptPort(const GS08Context* ctx, int fd) {
    std::lock_guard<std::mutex> lock(portOwnersMutex);
    portOwners[fd] = ctx;
}

void releasePort(GS08Context* ctx) {
    const int fd = ctx->handle;
    ctx->handle = -1;
    std::lock_guard<std::mutex> lock(portOwnersMutex);
    const auto owner = portOwners.find(fd);
    if (owner == portOwners.end() || owner->second != ctx) return;
    portOwners.erase(owner);
    serialport::close(fd);
}

}  // namespace

using namespace gs08;

extern "C" {

GS08API_EXPORT int GS08Close(GS08Context* ctx) {
    if (!ctx) {
        setMessage(text::BAD_INPUT);
        return -1;
    }
    releasePort(ctx);
    setMessage(text::CLOSED);
    return 0;
}

GS08API_EXPORT int GS08Open(GS08Context* ctx, int port) {
    if (!ctx) {
        setMessage(text::BAD_INPUT);
        return -1;
    }
    GS08Close(ctx);
    ctx->port = static_cast<std::uint8_t>(port & 0xFF);

    int fd = -1;
    const std::string device = portDevicePath(ctx->port);
    const serialport::Result opened = serialport::open(device.c_str(), &fd);
    if (opened != serialport::Result::Ok) fd = -1;
    ctx->handle = fd;
    if (fd >= 0) adoptPort(ctx, fd);
    if (ctx->handle == -1) {
        formatMessage(text::OPEN_FAILED_BECAUSE, device.empty() ? "-" : device.c_str(),
                      serialport::resultText(opened));
        return -1;
    }

    std::this_thread::sleep_for(std::chrono::milliseconds(OPEN_SETTLE_MS));
    ctx->exchangeCount = 0;
    ctx->errorCount = 0;
    ctx->statusUCount = 0;
    ctx->statusICount = 0;
    ctx->statusECount = 0;

    if (GS08GetConfiguration(ctx) != 0 || GS08SetConfiguration(ctx, CFG_MASK_OPEN) != 0) {
        releasePort(ctx);
        setMessage(text::NOT_DETECTED);
        return -1;
    }
    setMessage(text::OPENED);
    return 0;
}

}  // extern "C"
