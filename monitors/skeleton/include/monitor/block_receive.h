// The receive of one acquisition block, the same for every monitor program: a reading is made of
// a whole block only, so the words of a block that is not whole are dropped, whatever the reason,
// and the caller is told which reason it was.
#pragma once

#include <cstdint>
#include <functional>

#include "monitor/live_values.h"
#include "qmbapi.h"

enum class BlockReceipt {
    Whole,    // every word came
    Gapped,   // every word came, but the module paused for longer than a block length among
              // them: what came before the pause and what came after make no reading
    Stopped,  // the stop was asked before the block was whole
    Silent,   // the time-out passed first: the module has stopped sending, its connection up
    Lost,     // the crate API failed (the connection is gone); its code in *code
};

// A stop or a page change is seen within this while a block comes in.
constexpr int MONITOR_RECV_SLICE_MS = 100;

// Receives `count` words of the module's channel into `words` within timeoutMs, in receives of
// at most MONITOR_RECV_SLICE_MS between which `stop` is asked and `live` looked at, so values
// that the module no longer renews are dimmed long before the time-out. A pause is told by the
// server's time marks of the words, so the worker's own pause between blocks, while the words
// wait for it, is none. `code` (may be nullptr) takes the crate API's code of a lost connection.
BlockReceipt ReceiveWholeBlock(QMBHANDLE* crate, uint32_t* words, int count, int timeoutMs,
                               const std::function<bool()>& stop, int* code, LiveValues& live);
