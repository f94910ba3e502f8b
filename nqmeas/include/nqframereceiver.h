// Receives module words in whole sample sets: a receive may end inside a set, and the words of
// that partial set wait here for the next receive, so every call hands out complete sets only.
#pragma once

#include "nqmeaserror.h"

#include <cstdint>
#include <functional>
#include <vector>

class NQFrameReceiver {
public:
    // Receives up to `count` words into `words` within `timeoutMs`; *received gets how many.
    using Source = std::function<NQMeasError(uint32_t *words, unsigned count, unsigned timeoutMs,
                                             unsigned *received)>;

    // A new acquisition: no words held, sets of `setWords` words.
    void restart(unsigned setWords);
    // Receives so that held and new words make up to `wanted` words, and hands out the whole sets
    // among them (*words, *wholeWords); the rest is held for the next call. On a source failure
    // the held words stay as they were. Throws std::bad_alloc when the buffer cannot grow.
    NQMeasError receive(const Source &source, unsigned wanted, unsigned timeoutMs,
                        const uint32_t **words, unsigned *wholeWords);

    unsigned heldWords() const { return m_remainder; }
    unsigned setWords() const { return m_setWords; }

private:
    std::vector<uint32_t> m_buffer;
    unsigned m_remainder = 0;
    unsigned m_setWords = 1;
    unsigned m_position = 0;  // where the held words begin in the buffer
};
