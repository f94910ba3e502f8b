// What a channel shows: decimals per range and input kind, blank fields for what was not
// measured, and the channels an overload mark reaches. The combo labels per mode are the
// window's (window_test.cpp).
#include <gtest/gtest.h>

#include <QLocale>

#include "qmb58core/displayrules.h"
#include "qmb58core/overloadmarks.h"

namespace {

TEST(Qmb58Display, DecimalsFollowTheRangeAndTheInputKind) {
    Qmb58Precision p;
    p.diff = {{3, 5}};
    p.icp = {{7, 9}};
    struct Case {
        int range;
        bool icp;
        int want;
    };
    // qmb58Decimals picks from diff or icp by input kind and indexes that pair by range; for
    // example, range 1 on an ICP input gives 9.
    const Case cases[] = {{0, false, 3}, {1, false, 5}, {0, true, 7}, {1, true, 9}};
    for (const Case &c : cases)
        EXPECT_EQ(qmb58Decimals(p, c.range, c.icp), c.want) << c.range << c.icp;
}

TEST(Qmb58Display, ChannelTextsByStatus) {
    // The C locale makes the decimal point '.' in the expected texts.
    QLocale::setDefault(QLocale::c());
    Qmb58ChannelResult r;
    r.dc = 1.23456;
    r.ac = 0.5;
    r.frequency = 250.0;
    struct Case {
        int status;
        Qmb58ShowFlags show;
        bool keep;
        const char *dc, *ac, *freq;
    };
    // The second argument gives the decimals for dc and ac, so 1.23456 becomes "1.235", and the
    // third gives them for frequency, so 250 becomes "250.0". An overload status still shows its
    // values, and a field switched off in the show flags is blank. The not-new and failed statuses
    // blank all three, and only the disabled status sets keep.
    const Case cases[] = {
        {QMB58_CH_NEW, {true, true, true}, false, "1.235", "0.500", "250.0"},
        {QMB58_CH_OVERLOAD, {true, true, true}, false, "1.235", "0.500", "250.0"},
        {QMB58_CH_NEW, {false, true, false}, false, "", "0.500", ""},
        {QMB58_CH_NOTHING_NEW, {true, true, true}, false, "", "", ""},
        {QMB58_CH_FAILED, {true, true, true}, false, "", "", ""},
        {QMB58_CH_DISABLED, {true, true, true}, true, "", "", ""},
    };
    for (const Case &c : cases) {
        r.status = c.status;
        const Qmb58ChannelTexts t = qmb58ChannelTexts(r, 3, 1, c.show);
        EXPECT_EQ(t.keep, c.keep) << c.status;
        EXPECT_EQ(t.dc, QString::fromUtf8(c.dc)) << c.status;
        EXPECT_EQ(t.ac, QString::fromUtf8(c.ac)) << c.status;
        EXPECT_EQ(t.freq, QString::fromUtf8(c.freq)) << c.status;
    }
}

TEST(Qmb58Display, TextsUseTheDefaultLocale) {
    // The Russian locale uses a comma separator, so -0.25 with 2 decimals becomes "-0,25".
    QLocale::setDefault(QLocale(QLocale::Russian));
    Qmb58ChannelResult r;
    r.status = QMB58_CH_NEW;
    r.dc = -0.25;
    EXPECT_EQ(qmb58ChannelTexts(r, 2, 0, {}).dc, QStringLiteral("-0,25"));
    // setDefault is process-wide, so the C locale is restored for the tests that compare '.'
    // texts.
    QLocale::setDefault(QLocale::c());
}

TEST(Qmb58Display, CommonIndex) {
    // A value shared by all four entries is returned; a mix of values gives -1.
    EXPECT_EQ(qmb58CommonIndex({1, 1, 1, 1}), 1);
    EXPECT_EQ(qmb58CommonIndex({0, 0, 0, 0}), 0);
    EXPECT_EQ(qmb58CommonIndex({0, 0, 1, 1}), -1);
    EXPECT_EQ(qmb58CommonIndex({0, 0, 0, 1}), -1);
}

TEST(Qmb58OverloadMarks, AMarkReachesTheChannelOfItsPosition) {
    // Three enabled positions, four samples each.
    struct Case {
        const char *what;
        std::vector<uint32_t> marks;
        std::vector<bool> want;
    };
    // Marks are interleaved by sample, so index i belongs to position i mod 3, sample i / 3. For
    // example, index 10 is sample 3 of position 1, and index 7 is sample 2 of position 1.
    const Case cases[] = {
        {"none", std::vector<uint32_t>(12, 0), {false, false, false}},
        {"sample 2 of position 1", {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0}, {false, true, false}},
        {"last sample of position 2", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}, {false, false, true}},
        {"first sample of position 0 and another",
         {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9, 0},
         {true, true, false}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(qmb58MarkedPositions(c.marks.data(), static_cast<int>(c.marks.size()), 3), c.want)
            << c.what;
    // Zero positions give an empty result even with a null marks pointer.
    EXPECT_TRUE(qmb58MarkedPositions(nullptr, 0, 0).empty());
}

}  // namespace
