// The receive of one acquisition block, the same for every monitor program: a reading is made of
// a whole block only, so the words of a block that is not whole are dropped, whatever the reason,
// and the caller is told which reason it was.
#pragma once

#include <cstdint>
#include <functional>

#include "base/deadline.h"
#include "qmbapi.h"

enum class BlockReceipt {
    Whole,    // every word came
    Stopped,  // the stop was asked before the block was whole
    Silent,   // the time-out passed first: the module has stopped sending, its connection up
    Lost,     // the crate API failed (the connection is gone); its code in *code
};

// A stop or a page change is seen within this while a block comes in.
constexpr int MONITOR_RECV_SLICE_MS = 100;

// The values on screen are live until `until` (two block lengths after the last whole block):
// a module that has stopped sending must not look live for the whole time-out of the receive.
// When `until` passes while a block is still coming, `dim` is called once, on the receiving
// thread, and `dimmed` is set.
struct LiveValues {
    base::Deadline until;
    std::function<void()> dim;
    bool dimmed = false;
};

// Receives `count` words of the module's channel into `words` within timeoutMs, in receives of
// at most MONITOR_RECV_SLICE_MS between which `stop` is asked (and `live`, when given, looked
// at). `code` (may be nullptr) takes the crate API's code of a lost connection.
BlockReceipt ReceiveWholeBlock(QMBHANDLE* crate, uint32_t* words, int count, int timeoutMs,
                               const std::function<bool()>& stop, int* code,
                               LiveValues* live = nullptr);
