/*
 * Reads words from a source into a reused buffer and hands out only whole sets of setWords words.
 * A partial set at the end is carried over to the next receive. restart drops any carried words
 * and sets the set size.
 */
#include "nqframereceiver.h"

#include <algorithm>

void NQFrameReceiver::restart(unsigned setWords) {
    m_remainder = 0;
    m_position = 0;
    // A set size of 0 would make the modulo below divide by zero, so it becomes 1.
    m_setWords = setWords > 0 ? setWords : 1;
}

NQMeasError NQFrameReceiver::receive(const Source &source, unsigned wanted, unsigned timeoutMs,
                                     const uint32_t **words, unsigned *wholeWords) {
    const size_t room = std::max<size_t>(wanted, m_remainder);
    if (m_buffer.size() < room) m_buffer.resize(room);
    // The carried partial set moves to the buffer's front so that new words follow it without a
    // gap.
    if (m_remainder > 0 && m_position > 0)
        std::copy(m_buffer.begin() + m_position, m_buffer.begin() + m_position + m_remainder,
                  m_buffer.begin());
    m_position = 0;
    unsigned got = 0;
    if (wanted > m_remainder) {
        const NQMeasError err =
            source(m_buffer.data() + m_remainder, wanted - m_remainder, timeoutMs, &got);
        if (!err.isSuccess()) return err;
        got = std::min(got, wanted - m_remainder);
    }
    const unsigned total = got + m_remainder;
    // Example: setWords 4, 2 words carried and 9 read give a total of 11, so 8 are returned and 3
    // are kept, starting at position 8.
    m_remainder = total % m_setWords;
    const unsigned whole = total - m_remainder;
    m_position = whole;
    *words = m_buffer.data();
    *wholeWords = whole;
    return NQMeasError::success();
}
