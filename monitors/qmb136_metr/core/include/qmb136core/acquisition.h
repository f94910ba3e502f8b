// Arithmetic of the QMB136 measurement worker: divider and frame frequency, block size and
// receive time-out, the logical channels of the page rows, and the text of a reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qmb136core/defs.h"

constexpr int QMB136_BUFFER_WORDS = 4000000;  // the worker's word and value buffers

// Divider of a table frequency: 15,000,000 / (1875 * frequency), truncated; 0 when the
// frequency gives no divider of 1 or more (above 8000 Hz, zero, negative or not a number).
int32_t DividerOfFrequency(double hz);
// Frame frequency F of a divider: 15,000,000 / (1875 * divider), truncated; 0 for divider < 1.
// Despite its name it is the module's conversions, so words, a second: a frame of X words takes
// X / F seconds.
int32_t FrameFrequency(int32_t divider);

// Words of one block: X * trunc(2 * T * F / (1000 * X)), at least 2 X, and no more whole frames
// than fit the buffers. 0 when X or F is not positive (the worker then stops with a failure).
int32_t BlockWords(int32_t frameLength, double sampleTimeMs, int32_t frameFrequency);
// Receive time-out of a block: 1000 * w * X / F ms, computed in 64 bits and clamped to
// [1000, INT32_MAX]; 0 when F is not positive. The module sends F words a second (frame marks
// included), so a block takes 1000 * w / F ms and the time-out is X block lengths.
int32_t BlockTimeoutMs(int32_t words, int32_t frameLength, int32_t frameFrequency);

// One page row as the worker sees it.
struct RowState {
    bool taken;  // checkbox set and row not dimmed
    int mode;    // mode ring value: 0 "DC", 3 "R"
    int range;   // range ring value 0-2
};
// The logical channels of the taken rows, in row order (3-byte QMB136_CreateLChannel values:
// one per DC row, forward then reverse per resistance row), and the rows taken.
struct ChannelPlan {
    std::vector<int32_t> entries;
    std::vector<int> rows;
};
ChannelPlan PlanChannels(const std::vector<RowState>& rows);

// Text and unit label of a row's reading: DC volts as millivolts, resistance as the absolute
// value in ohms, with the record's DC digits of the row's range.
struct Reading {
    std::string text;
    const char* label;
};
Reading ReadingOf(int mode, int range, double dc, const Qmb136Defs& defs);
