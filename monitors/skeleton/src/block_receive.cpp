#include "monitor/block_receive.h"

#include <cstdint>

#include "modapi/modapi_common.h"

namespace {

// Whether the marks (the server's microseconds, wrapping at 2^32) of consecutive words lie more
// than gapMs apart anywhere.
bool PausedWithin(const uint32_t* marks, int count, int gapMs) {
    const uint64_t gapUs = static_cast<uint64_t>(gapMs) * 1000u;
    if (gapUs > UINT32_MAX) return false;  // longer than the marks can tell
    for (int i = 1; i < count; ++i)
        if (static_cast<uint32_t>(marks[i] - marks[i - 1]) > gapUs) return true;
    return false;
}

}  // namespace

BlockReceipt ReceiveWholeBlock(QMBHANDLE* crate, uint32_t* words, int count, int timeoutMs,
                               const std::function<bool()>& stop, int* code, LiveValues& live) {
    const auto asked = [&] {
        live.look();
        return stop();
    };
    uint32_t* marks = live.timeMarks(count);
    const int got = modapi::receiveInSlices(crate, words, count, timeoutMs, MONITOR_RECV_SLICE_MS,
                                            asked, marks);
    if (got < 0) {
        if (code) *code = got;
        return BlockReceipt::Lost;
    }
    live.look();  // the time-out is longer than the values stay live
    if (got >= count)
        return PausedWithin(marks, count, live.gapMs()) ? BlockReceipt::Gapped
                                                        : BlockReceipt::Whole;
    return stop() ? BlockReceipt::Stopped : BlockReceipt::Silent;
}
