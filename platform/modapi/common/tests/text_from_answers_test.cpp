// Texts the modules send two characters per answer word, read back by the shared reader.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "modapi/modapi_common.h"
#include "qmb136_protocol.h"
#include "qmb46_protocol.h"
#include "qmb63_protocol.h"
#include "qmb72_protocol.h"

namespace {

TEST(TextFromAnswers, ReadsTheCharactersWhereEachModuleCarriesThem) {
    struct Case {
        const char* what;
        uint32_t (*wordData)(uint32_t);
        std::vector<uint32_t> answers;  // as they arrive, header bits and all
        int size;
        const char* text;
    };
    // Each case pairs a module's own data accessor with answers carrying its header bits. The
    // fourth case reuses the third case's answers with an 8-byte field, so only 7 characters fit.
    const Case cases[] = {
        {"QMB46 serial (data in bits 0-15)",
         qmb46_word_data,
         {0x80243634, 0x8024302D, 0x80243030, 0x80240035, 0x80240000, 0x80240000, 0x80240000,
          0x80240000},
         17,
         "46-0005"},
        {"QMB136 serial (data in bits 16-31)",
         qmb136_word_data,
         {0x33318240, 0x2D368240, 0x30308240, 0x32348240, 0x00008240, 0x00008240, 0x00008240,
          0x00008240},
         32,
         "136-0042"},
        {"QMB63 description filling all 16 characters",
         qmb63_word_data,
         {0x4D518061, 0x36428061, 0x2D338061, 0x41438061, 0x52528061, 0x45498061, 0x2D528061,
          0x31308061},
         17,
         "QMB63-CARRIER-01"},
        {"QMB63 description cut to what the field holds",
         qmb63_word_data,
         {0x4D518061, 0x36428061, 0x2D338061, 0x41438061, 0x52528061, 0x45498061, 0x2D528061,
          0x31308061},
         8,
         "QMB63-C"},
        {"QMB72 serial (data in bits 0-15)",
         qmb72_word_data,
         {0x81023237, 0x81022D4D, 0x81023030, 0x81023230, 0x81020000, 0x81020000, 0x81020000,
          0x81020000},
         17,
         "72M-0002"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The buffer is one byte longer than the field and filled with 'U', so any write past
        // `size` stays visible.
        std::vector<char> out(static_cast<size_t>(c.size) + 1, 'U');  // one guard byte after
        modapi::textFromAnswers(c.answers, c.wordData, out.data(), c.size);
        // The field's last byte must be zero even when the answers carry 16 characters and no zero
        // at all.
        EXPECT_EQ(out[static_cast<size_t>(c.size) - 1], '\0') << "always terminated";
        // std::string stops at the first zero, so the comparison covers only the characters before
        // the padding answers.
        EXPECT_EQ(std::string(out.data()), c.text);
        EXPECT_EQ(out[static_cast<size_t>(c.size)], 'U') << "nothing written past the field";
    }
}

}  // namespace
