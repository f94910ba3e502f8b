#include "monitor/block_receive.h"

#include "modapi/modapi_common.h"

BlockReceipt ReceiveWholeBlock(QMBHANDLE* crate, uint32_t* words, int count, int timeoutMs,
                               const std::function<bool()>& stop, int* code, LiveValues& live) {
    const auto asked = [&] {
        live.look();
        return stop();
    };
    const int got =
        modapi::receiveInSlices(crate, words, count, timeoutMs, MONITOR_RECV_SLICE_MS, asked);
    if (got < 0) {
        if (code) *code = got;
        return BlockReceipt::Lost;
    }
    live.look();  // the time-out is longer than the values stay live
    if (got >= count) return BlockReceipt::Whole;
    return stop() ? BlockReceipt::Stopped : BlockReceipt::Silent;
}
