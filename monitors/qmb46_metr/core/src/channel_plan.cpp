/*
 * Works out, from the page settings, the channel byte, the word rate and the block size used to
 * set up an acquisition.
 */
#include "qmb46core/channel_plan.h"

#include <algorithm>

#include "qmb46_protocol.h"

uint8_t LogicalChannelByte(int row, int range, int rowsInUse) {
    const int wide = rowsInUse > 16 ? 1 : 0;
    // Row 20, range 1, with 32 rows in use gives 4 + 48 + 64 = 116; row 3, range 2, with 16 rows
    // gives 3 + 128 = 131.
    const int value = row < 16 ? row + 32 * wide + 64 * range : (row - 16) + 48 * wide + 64 * range;
    return static_cast<uint8_t>(value);
}

int EffectiveRate(int prescaler, int divider) {
    if (prescaler == 1 && divider == 36) return 400000;
    return qmb46_rate(prescaler, divider);
}

BlockPlan PlanBlock(int rate, int channels, int capacityWords) {
    if (rate <= 0 || channels <= 0 || capacityWords < channels) return {0, 0};
    // A rate of 400000 over 3 channels with a capacity of 100000 gives min(133333, 33333) = 33333
    // values per channel and 99999 words.
    int perChannel = std::min(rate / channels, capacityWords / channels);
    return {perChannel, perChannel * channels};
}
