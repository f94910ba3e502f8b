/*
 * Flags each position by sample index modulo positions: with 3 positions, a mark at index 7 flags
 * position 1.
 */
#include "qmb58core/overloadmarks.h"

std::vector<bool> qmb58MarkedPositions(const uint32_t *marks, int count, int positions) {
    std::vector<bool> marked(positions > 0 ? static_cast<size_t>(positions) : 0, false);
    if (positions <= 0) return marked;
    for (int i = 0; i < count; ++i)
        if (marks[i] != 0) marked[static_cast<size_t>(i % positions)] = true;
    return marked;
}
