// Serial link: frames, checksums, the one request/reply transaction, port open and close.
#include <chrono>
#include <cstring>
#include <string>
#include <thread>

#include "internal.h"
#include "serialport/serialport.h"

namespace gs08 {

const CommandRow COMMAND_TABLE[COMMAND_COUNT] = {
    {2, 131, 200},  {2, 42, 1000}, {44, 3, 1500}, {2, 179, 200}, {179, 3, 200}, {2, 19, 200},
    {6, 259, 1000}, {262, 3, 4000}, {11, 3, 3000}, {0, 0, 0},     {0, 0, 0},     {0, 0, 0},
    {0, 0, 0},      {0, 0, 0},     {0, 0, 0},     {21, 3, 200},
};

std::uint8_t Checksum8(const std::uint8_t* bytes, std::uint16_t count) {
    std::uint8_t sum = 0x55;
    for (std::uint16_t i = 0; i < count; ++i) sum = static_cast<std::uint8_t>(sum + bytes[i]);
    return sum;
}

std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte) {
    crc = static_cast<std::uint16_t>(crc ^ (byte << 8));
    for (int bit = 0; bit < 8; ++bit)
        crc = static_cast<std::uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : (crc << 1));
    return crc;
}

std::uint16_t Crc16(const std::uint8_t* bytes, std::uint16_t count) {
    std::uint16_t crc = 0;
    for (std::uint16_t i = 0; i < count; ++i) crc = Crc16Update(crc, bytes[i]);
    return crc;
}

std::uint8_t commandByte(int code) {
    return static_cast<std::uint8_t>(((~code & 0x0F) << 4) | (code & 0x0F));
}

std::size_t buildRequest(int code, const void* request, std::uint8_t* frame) {
    const CommandRow row = COMMAND_TABLE[code & 0x0F];
    frame[0] = REQUEST_START;
    frame[1] = commandByte(code);
    if (row.tx > 2) {
        const std::size_t payload = row.tx - 3u;
        if (request)
            std::memcpy(frame + 2, request, payload);
        else
            std::memset(frame + 2, 0, payload);
        frame[row.tx - 1] = Checksum8(frame, static_cast<std::uint16_t>(row.tx - 1));
    }
    return row.tx;
}

bool replyValid(const std::uint8_t* frame, std::size_t size) {
    return size >= 3 && Checksum8(frame, static_cast<std::uint16_t>(size - 1)) == frame[size - 1];
}

int Exchange(GS08Context* ctx, int code, const void* request, void* reply) {
    if (!ctx || code < 0 || code >= COMMAND_COUNT || COMMAND_TABLE[code].tx < 2) {
        setMessage(text::BAD_INPUT);
        return -1;
    }
    const int fd = ctx->handle;
    if (fd < 0) {
        setMessage(text::NOT_OPEN);
        return -1;
    }
    const CommandRow row = COMMAND_TABLE[code];
    std::uint8_t frame[FRAME_BUFFER_SIZE];
    const std::size_t txSize = buildRequest(code, request, frame);

    serialport::flush(fd);
    bool failed = false;
    const serialport::Result written = serialport::writeAll(fd, frame, txSize, WRITE_TIMEOUT_MS, nullptr);
    if (written != serialport::Result::Ok) failed = true;

    // A dead line fails at once; after any other write failure the reply is still awaited,
    // as a late instrument may yet answer.
    if (written != serialport::Result::HangUp) {
        std::memset(frame, 0, sizeof frame);
        const serialport::Result read = serialport::readExact(fd, frame, row.rx, row.timeoutMs, nullptr);
        if (read != serialport::Result::Ok || !replyValid(frame, row.rx)) {
            failed = true;
        } else if (!failed) {
            ctx->status = static_cast<std::uint16_t>(frame[0] | frame[1] << 8);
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
        formatMessage(text::EXCHANGE_STATUS, (bits & 0x04) ? "U" : "", (bits & 0x08) ? "I" : "", (bits & 0x10) ? "E" : "");
    else
        setMessage(text::DONE);
    return 0;
}

}  // namespace gs08

using namespace gs08;

extern "C" {

GS08API_EXPORT int GS08Close(GS08Context* ctx) {
    if (!ctx) {
        setMessage(text::BAD_INPUT);
        return -1;
    }
    if (ctx->handle >= 0) serialport::close(ctx->handle);
    ctx->handle = -1;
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
        serialport::close(ctx->handle);
        ctx->handle = -1;
        setMessage(text::NOT_DETECTED);
        return -1;
    }
    setMessage(text::OPENED);
    return 0;
}

}  // extern "C"
