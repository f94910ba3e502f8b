// Which enabled channels of a block of processed samples carry an overload mark.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Samples are interleaved over `positions` enabled channels (sample k of position p at
// k * positions + p); entry p of the result is true when any of its `count` samples is marked.
std::vector<bool> qmb58MarkedPositions(const uint32_t *marks, int count, int positions);
