// The mezzanine table as the module API fills it: boards by position, texts within their fields.
#include <gtest/gtest.h>

#include "qmb72core/mezzanine_table.h"

#include <cstring>
#include <vector>

namespace {

void put(std::vector<uint8_t> &t, size_t at, const char *text, size_t n) {
    std::memcpy(t.data() + at, text, n);
}

TEST(Qmb72MezzanineTable, BoardsByPositionWithTheirTexts) {
    std::vector<uint8_t> t(1024, 0);
    put(t, 0, "FM-10\0", 6);
    put(t, 16, "A-0017\0", 7);
    // Position 3: name and serial fill their fields with no terminating 0, and the bytes after
    // them are not text.
    put(t, 3 * 128, "ABCDEFGHIJKLMNOP", 16);
    put(t, 3 * 128 + 16, "0123456789012345", 16);
    std::memset(t.data() + 3 * 128 + 32, 'Z', 96);
    // Position 5: first byte 0, the rest is left over from something else.
    put(t, 5 * 128 + 1, "ghost", 5);
    // Position 7: a name and an empty serial.
    put(t, 7 * 128, "FM-1\0", 5);

    const Qmb72BoardTable boards = qmb72ParseBoards(t.data());
    const struct {
        int position;
        bool fitted;
        const char *name;
        const char *serial;
    } want[] = {
        {0, true, "FM-10", "A-0017"}, {1, false, "", ""},
        {2, false, "", ""},           {3, true, "ABCDEFGHIJKLMNOP", "0123456789012345"},
        {4, false, "", ""},           {5, false, "", ""},
        {6, false, "", ""},           {7, true, "FM-1", ""},
    };
    for (const auto &w : want) {
        SCOPED_TRACE(w.position);
        const auto &b = boards[static_cast<size_t>(w.position)];
        ASSERT_EQ(b.has_value(), w.fitted);
        if (!b) continue;
        EXPECT_EQ(b->name, QString::fromLatin1(w.name));
        EXPECT_EQ(b->serial, QString::fromLatin1(w.serial));
    }
}

}  // namespace
