// The text of a reading: fixed notation in the default locale, and no sign on a value that rounds
// to zero.
#include <gtest/gtest.h>

#include "nqtext/reading_text.h"

#include <QLocale>

#include <cmath>
#include <limits>

namespace {

class ReadingText : public ::testing::Test {
protected:
    // The cases change the default locale, so it is put back for later tests.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }
};

TEST_F(ReadingText, SmallNegativeValuesReadAsZeroWithoutASign) {
    const QLocale c = QLocale::c();
    const QLocale russian(QLocale::Russian, QLocale::Russia);
    const struct {
        QLocale locale;
        double value;
        int decimals;
        const char *text;
    } cases[] = {
        {c, -0.4, 0, "0"},
        {c, -0.0, 0, "0"},
        {c, -0.0, 3, "0.000"},
        {c, -1e-9, 6, "0.000000"},
        {c, -0.004, 2, "0.00"},
        {c, 0.004, 2, "0.00"},
        {c, -0.6, 0, "-1"},
        {c, -0.006, 2, "-0.01"},
        {c, -12.345678, 3, "-12.346"},
        {c, 1234567.891, 1, "1234567.9"},
        {russian, -0.3, 0, "0"},
        {russian, -0.0004, 3, "0,000"},
        {russian, -2.5, 2, "-2,50"},
        {russian, -1234.5, 1, "-1\u00a0234,5"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.locale.name().toStdString() << " " << c.value << " " << c.decimals);
        QLocale::setDefault(c.locale);
        EXPECT_EQ(nqReadingText(c.value, c.decimals), QString::fromUtf8(c.text));
    }
}

TEST_F(ReadingText, ValuesThatAreNoNumberKeepTheirText) {
    QLocale::setDefault(QLocale::c());
    const double inf = std::numeric_limits<double>::infinity();
    // The sign bit of negative infinity and of a negative NaN is set, but neither value is finite,
    // so both keep the locale's own text and never read "0".
    for (double v : {-inf, inf, -std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(v);
        EXPECT_EQ(nqReadingText(v, 0), QLocale::c().toString(v, 'f', 0));
        EXPECT_NE(nqReadingText(v, 0), QStringLiteral("0"));
    }
}

}  // namespace
