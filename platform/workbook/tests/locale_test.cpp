// Export and import under a decimal-comma locale, as on a Russian bench PC.
#include <clocale>
#include <cstdio>
#include <string>
#include <thread>

#include <locale.h>

#include <gtest/gtest.h>

#include "base/testing/scratch_dir.h"
#include "workbook/workbook.h"

namespace workbook {
namespace {

// The locales are tried in order, with both spellings of the UTF-8 suffix. The first one that
// really formats with a comma is used.
const char *const kCommaLocales[] = {"ru_RU.UTF-8", "ru_RU.utf8", "de_DE.UTF-8", "de_DE.utf8",
                                     "fr_FR.UTF-8"};

// Formats through the C library, so the output follows the current LC_NUMERIC: 1.5 gives "1,50"
// under a comma locale and "1.50" otherwise.
std::string formatted(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", value);
    return text;
}

Grid sample() {
    Grid grid(1, 4);
    grid.setNumber(0, 0, 1.5);
    grid.setNumber(0, 1, -0.25);
    grid.setNumber(0, 2, 16777215);
    grid.setNumber(0, 3, 1.0e-5);
    return grid;
}

void expectSampleBack(const std::string &path) {
    Grid read;
    // The sample is read back as one row of four cells and compared in single precision.
    const Result result = readWorkbook(path, 1, 4, read);
    ASSERT_TRUE(result.ok()) << result.message();
    const Grid want = sample();
    for (int col = 0; col < 4; ++col) {
        SCOPED_TRACE(cellName(0, col));
        ASSERT_EQ(read.at(0, col).kind, CellKind::Number) << read.at(0, col).text;
        EXPECT_EQ(static_cast<float>(read.at(0, col).number),
                  static_cast<float>(want.at(0, col).number));
    }
}

class DecimalCommaLocale : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string at once, because the pointer setlocale returns may be overwritten
        // by a later call.
        saved_ = std::setlocale(LC_NUMERIC, nullptr);
        for (const char *name : kCommaLocales) {
            // A successful setlocale is not enough: the locale must actually print a decimal
            // comma, checked by formatting 1.5.
            if (std::setlocale(LC_NUMERIC, name) != nullptr && formatted(1.5) == "1,50") {
                comma_ = std::setlocale(LC_NUMERIC, nullptr);
                return;
            }
        }
        // The original locale is put back before skipping, so a machine without a comma locale
        // keeps its settings.
        std::setlocale(LC_NUMERIC, saved_.c_str());
        GTEST_SKIP() << "no decimal-comma locale is installed";
    }
    void TearDown() override { std::setlocale(LC_NUMERIC, saved_.c_str()); }

    std::string saved_;
    std::string comma_;
    base::testing::ScratchDir dir_;
};

TEST_F(DecimalCommaLocale, ProcessLocaleStaysAsItWas) {
    const std::string path = dir_.file("comma.xlsx");
    ASSERT_TRUE(writeXlsx(path, sample()).ok());
    // The export must leave the process locale as it found it and still write decimal points,
    // which expectSampleBack confirms by reading the numbers back.
    EXPECT_EQ(std::setlocale(LC_NUMERIC, nullptr), comma_);
    EXPECT_EQ(formatted(1.5), "1,50");
    expectSampleBack(path);
}

TEST_F(DecimalCommaLocale, ThreadLocaleIsRestoredAfterTheExport) {
    const std::string path = dir_.file("thread.xlsx");
    std::thread worker([&] {
        // Gives this thread its own comma locale, which setlocale does not see. The export must
        // leave that thread locale installed.
        const locale_t own = newlocale(LC_NUMERIC_MASK, comma_.c_str(), locale_t{});
        ASSERT_NE(own, locale_t{});
        uselocale(own);
        EXPECT_TRUE(writeXlsx(path, sample()).ok());
        // uselocale with a null argument only queries, returning the thread's current locale.
        EXPECT_EQ(uselocale(locale_t{}), own);
        EXPECT_EQ(formatted(1.5), "1,50");
        // The thread switches back to the global locale before freeing, so the freed locale is no
        // longer in use.
        uselocale(LC_GLOBAL_LOCALE);
        freelocale(own);
    });
    worker.join();
    expectSampleBack(path);
}

}  // namespace
}  // namespace workbook
