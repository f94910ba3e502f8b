// Whole sample sets out of receives that end anywhere.
#include <gtest/gtest.h>

#include "nqframereceiver.h"

#include <deque>
#include <numeric>
#include <vector>

namespace {

// Hands out a word counter in pieces of the given sizes; a negative size fails the receive.
struct ScriptedSource {
    std::deque<int> pieces;
    uint32_t next = 0;
    std::vector<unsigned> asked;
    NQMeasError operator()(uint32_t *words, unsigned count, unsigned, unsigned *received) {
        asked.push_back(count);
        const int piece = pieces.empty() ? 0 : pieces.front();
        if (!pieces.empty()) pieces.pop_front();
        if (piece < 0) return NQMeasError(-5, QStringLiteral("lost"), NQMeasError::LibraryError);
        const unsigned n = std::min<unsigned>(static_cast<unsigned>(piece), count);
        for (unsigned i = 0; i < n; ++i) words[i] = next++;
        *received = n;
        return NQMeasError::success();
    }
};

TEST(NQFrameReceiver, PartialSetsWaitForTheNextReceive) {
    ScriptedSource src;
    src.pieces = {7, 5, -1, 4, 0};
    NQFrameReceiver rx;
    rx.restart(4);
    auto source = [&](uint32_t *w, unsigned c, unsigned t, unsigned *r) { return src(w, c, t, r); };
    struct Step {
        unsigned wanted;
        bool ok;
        unsigned whole, held;
        uint32_t first;
    };
    const Step steps[] = {
        {16, true, 4, 3, 0},  // 7 words: one set, three held
        {16, true, 8, 0, 4},  // the held three and five new complete two sets
        {8, false, 0, 0, 0},  // a failure keeps nothing new and nothing lost
        {8, true, 4, 0, 12},  // exactly one set
        {8, true, 0, 0, 0},   // nothing arrived
    };
    for (const Step &s : steps) {
        const uint32_t *words = nullptr;
        unsigned whole = 99;
        const NQMeasError err = rx.receive(source, s.wanted, 500, &words, &whole);
        EXPECT_EQ(err.isSuccess(), s.ok);
        if (!s.ok) continue;
        EXPECT_EQ(whole, s.whole);
        EXPECT_EQ(rx.heldWords(), s.held);
        if (whole > 0) {
            std::vector<uint32_t> got(words, words + whole), want(whole);
            std::iota(want.begin(), want.end(), s.first);
            EXPECT_EQ(got, want) << "words in stream order across receives";
        }
    }
    EXPECT_EQ(src.asked, (std::vector<unsigned>{16, 13, 8, 8, 8}))
        << "held words count towards what is asked";
}

TEST(NQFrameReceiver, ARestartForgetsHeldWords) {
    ScriptedSource src;
    src.pieces = {3, 2};
    NQFrameReceiver rx;
    rx.restart(2);
    auto source = [&](uint32_t *w, unsigned c, unsigned t, unsigned *r) { return src(w, c, t, r); };
    const uint32_t *words = nullptr;
    unsigned whole = 0;
    ASSERT_TRUE(rx.receive(source, 4, 0, &words, &whole).isSuccess());
    EXPECT_EQ(rx.heldWords(), 1u);
    rx.restart(2);
    EXPECT_EQ(rx.heldWords(), 0u);
    ASSERT_TRUE(rx.receive(source, 4, 0, &words, &whole).isSuccess());
    EXPECT_EQ(whole, 2u);
    EXPECT_EQ(words[0], 3u) << "the word held before the restart is gone";
}

}  // namespace
