// How the measurement page becomes an acquisition: the logical channel byte of a row, the
// effective rate of a clock setting and the size of one block.
#pragma once

#include <cstdint>

constexpr int QMB46_ROWS = 32;

// Channel byte of page row 0-31 with range index 0-3 while `rowsInUse` (16 or 32) rows are in
// use: the input within its group in bits 0-3, the group code in bits 4-5 (0 with 16 rows; 2 for
// rows 0-15 and 3 for rows 16-31 with 32), the range in bits 6-7.
uint8_t LogicalChannelByte(int row, int range, int rowsInUse);

// Words per second of a prescaler and divider; the setting found for 400 kHz (prescaler 1,
// divider 36) counts as 400,000 whatever the clock division says, so a block is one second.
int EffectiveRate(int prescaler, int divider);

struct BlockPlan {
    int perChannel;  // values per logical channel in a block
    int words;       // words to receive: perChannel * channels
};
// About one second of data at `rate` words per second over `channels` logical channels, never
// more than `capacityWords`. Zeros when there is nothing to receive.
BlockPlan PlanBlock(int rate, int channels, int capacityWords);
