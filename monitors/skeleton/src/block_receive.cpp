#include "monitor/block_receive.h"

#include "modapi/modapi_common.h"

BlockReceipt ReceiveWholeBlock(QMBHANDLE* crate, uint32_t* words, int count, int timeoutMs,
                               const std::function<bool()>& stop, int* code, LiveValues* live) {
    const auto asked = [&] {
        if (live && !live->dimmed && live->until.expired()) {
            live->dimmed = true;
            if (live->dim) live->dim();
        }
        return stop();
    };
    const int got =
        modapi::receiveInSlices(crate, words, count, timeoutMs, MONITOR_RECV_SLICE_MS, asked);
    if (got < 0) {
        if (code) *code = got;
        return BlockReceipt::Lost;
    }
    if (got >= count) return BlockReceipt::Whole;
    return stop() ? BlockReceipt::Stopped : BlockReceipt::Silent;
}
