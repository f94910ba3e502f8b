// Frequency and period texts of a channel, and the common index of the all-channel combos.
#include <gtest/gtest.h>

#include "qmb72core/display_rules.h"

#include <QLocale>

namespace {

// Sets the default locale to C for each test, so decimals are written with a dot, and restores the
// system locale afterwards, since the texts follow the default locale.
class Qmb72DisplayRules : public ::testing::Test {
protected:
    void SetUp() override { QLocale::setDefault(QLocale::c()); }
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(Qmb72DisplayRules, ChannelTexts) {
    // CH_NOTHING_NEW still gets texts from its value; only CH_DISABLED gives keep with empty
    // texts. Worked: 400 Hz has a period of 1/400 = 0.0025, written with nine decimals as
    // 0.002500000.
    const struct {
        int status;
        double value;
        int freqDecimals, periodDecimals;
        bool keep;
        const char *frequency;
        const char *period;
    } cases[] = {
        {qmb72::CH_NEW, 50.0, 6, 6, false, "50.000000", "0.020000"},
        {qmb72::CH_NOTHING_NEW, 50.0, 6, 6, false, "50.000000", "0.020000"},
        {qmb72::CH_NEW, 400.0, 2, 9, false, "400.00", "0.002500000"},
        {qmb72::CH_NEW, 3.0, 0, 3, false, "3", "0.333"},
        {qmb72::CH_NEW, 1234567.891, 1, 12, false, "1234567.9", "0.000000810000"},
        {qmb72::CH_NEW, 0.0, 6, 6, false, "0.000000", "---"},
        {qmb72::CH_NEW, 0.0, 0, 0, false, "0", "---"},
        {qmb72::CH_DISABLED, 50.0, 6, 6, true, "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.status << " " << c.value);
        const Qmb72ChannelTexts t =
            qmb72ChannelTexts({c.status, c.value}, c.freqDecimals, c.periodDecimals);
        EXPECT_EQ(t.keep, c.keep);
        EXPECT_EQ(t.frequency, QString::fromLatin1(c.frequency));
        EXPECT_EQ(t.period, QString::fromLatin1(c.period));
        // periodPlain is expected exactly when the period is the no-period text.
        EXPECT_EQ(t.periodPlain, QString::fromLatin1(c.period) == QStringLiteral("---"));
    }
}

TEST_F(Qmb72DisplayRules, TheSystemLocaleWritesTheNumbers) {
    // A Russian locale writes a comma: 2.5 with two decimals is 2,50, and its period 1/2.5 = 0.4
    // with one decimal is 0,4.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    const Qmb72ChannelTexts t = qmb72ChannelTexts({qmb72::CH_NEW, 2.5}, 2, 1);
    EXPECT_EQ(t.frequency, QStringLiteral("2,50"));
    EXPECT_EQ(t.period, QStringLiteral("0,4"));
}

TEST_F(Qmb72DisplayRules, CommonIndex) {
    std::array<int, 16> all0{};
    std::array<int, 16> all1;
    all1.fill(1);
    std::array<int, 16> lastDiffers = all1;
    lastDiffers[15] = 0;
    std::array<int, 16> firstDiffers{};
    firstDiffers[0] = 1;
    // Both ends are checked: a differing first entry and a differing last one each give -1.
    EXPECT_EQ(qmb72CommonIndex(all0), 0);
    EXPECT_EQ(qmb72CommonIndex(all1), 1);
    EXPECT_EQ(qmb72CommonIndex(lastDiffers), -1);
    EXPECT_EQ(qmb72CommonIndex(firstDiffers), -1);
}

}  // namespace
