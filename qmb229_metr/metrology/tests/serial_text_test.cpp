/*
 * CutSerialText keeps at most 15 bytes of a UTF-8 text and never splits a multibyte character. It
 * zero-fills the rest of the output buffer and returns the number of bytes kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qmb229metrology/serial_text.h"

namespace {

// "1ЖЖЖЖЖЖЖЖ" keeps 1 + 7 * 2 = 15 bytes, because the eighth "Ж" would end at byte 17.
TEST(SerialText, CutAtFifteenBytesOnACharacterBoundary) {
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    } cases[] = {
        {"short text whole", "229-0042", "229-0042"},
        {"empty", "", ""},
        {"exactly fifteen bytes", "123456789012345", "123456789012345"},
        {"longer ASCII cut", "12345678901234567890", "123456789012345"},
        // "Ж" is two bytes: 14 ASCII + "Ж" would end at byte 16, so it goes whole.
        {"two-byte character across the cut", "12345678901234Ж", "12345678901234"},
        {"two-byte characters ending on the cut", "1ЖЖЖЖЖЖЖЖ", "1ЖЖЖЖЖЖЖ"},
        // "€" is three bytes: 13 + 3 = 16.
        {"three-byte character across the cut", "1234567890123€", "1234567890123"},
    };
    for (const Case& c : cases) {
        char out[SERIAL_TEXT_BYTES];
        // Prefilling with 'x' makes any byte the function leaves unwritten visible to the zero
        // check below.
        std::memset(out, 'x', sizeof out);
        int kept = CutSerialText(c.in, out);
        EXPECT_EQ(std::string(out), c.out) << c.what;
        EXPECT_EQ(kept, int(c.out.size())) << c.what;
        for (size_t i = c.out.size(); i < SERIAL_TEXT_BYTES; ++i)
            EXPECT_EQ(out[i], 0) << c.what << " byte " << i;
    }
}

}  // namespace
