// The "Multimeter" settings group: defaults, a round trip, and stored values the form cannot show.
#include <gtest/gtest.h>

#include <QSettings>
#include <QTemporaryDir>

#include "qmb58core/settings.h"

namespace {

// Each test gets a fresh temporary directory, so the INI file starts absent and goes away with the
// fixture.
class Qmb58SettingsTest : public ::testing::Test {
protected:
    QString path() const { return dir.filePath(QStringLiteral("QMB58_metr.ini")); }
    QTemporaryDir dir;
};

TEST_F(Qmb58SettingsTest, AnEmptyStoreGivesTheFormDefaults) {
    // A store with no file behind it yields every default checked below.
    QSettings store(path(), QSettings::IniFormat);
    Qmb58Settings s;
    s.read(store);
    EXPECT_EQ(s.form.freqIndex, 0);
    EXPECT_EQ(s.form.formatIndex, 0);
    EXPECT_EQ(s.measTimeMs, 1000);
    EXPECT_EQ(s.form.iSrcIndex, 0);
    EXPECT_FALSE(s.form.testModes);
    for (const auto &c : s.form.channels) {
        EXPECT_TRUE(c.enabled);
        EXPECT_EQ(c.rangeIndex + c.acIndex + c.modeIndex, 0);
    }
    // diff and icp hold one digit count per range code, both 6 by default, and freq is 3.
    EXPECT_EQ(s.precision.diff, (std::array<int, 2>{{6, 6}}));
    EXPECT_EQ(s.precision.icp, (std::array<int, 2>{{6, 6}}));
    EXPECT_EQ(s.precision.freq, 3);
    EXPECT_TRUE(s.show.dc && s.show.ac && s.show.freq);
}

TEST_F(Qmb58SettingsTest, RoundTrip) {
    Qmb58Settings out;
    out.form.freqIndex = 13;
    out.form.formatIndex = 1;
    out.form.iSrcIndex = 1;
    out.form.testModes = true;
    // The brace order is enabled, range, ac, mode, as the reads below confirm.
    out.form.channels[2] = {false, 1, 1, 1};
    out.form.channels[3] = {true, 1, 0, 1};
    out.measTimeMs = 2500;
    out.precision.diff = {{2, 4}};
    out.precision.icp = {{8, 10}};
    out.precision.freq = 1;
    // The order is dc, ac, freq.
    out.show = {false, true, false};
    {
        QSettings store(path(), QSettings::IniFormat);
        out.write(store);
    }
    QSettings store(path(), QSettings::IniFormat);
    EXPECT_EQ(store.value(QStringLiteral("Multimeter/channels/size")).toInt(), 4);
    // QSettings array keys start at 1, so entry 3 is channels[2], whose mode is 1.
    EXPECT_EQ(store.value(QStringLiteral("Multimeter/channels/3/mode")).toInt(), 1)
        << "entries numbered from 1";
    EXPECT_EQ(store.value(QStringLiteral("Multimeter/precision/ranges/size")).toInt(), 2);
    Qmb58Settings in;
    in.read(store);
    EXPECT_EQ(in.form.freqIndex, 13);
    EXPECT_EQ(in.form.formatIndex, 1);
    EXPECT_EQ(in.form.iSrcIndex, 1);
    EXPECT_TRUE(in.form.testModes);
    EXPECT_FALSE(in.form.channels[2].enabled);
    EXPECT_EQ(in.form.channels[2].acIndex, 1);
    EXPECT_EQ(in.form.channels[3].modeIndex, 1);
    EXPECT_EQ(in.form.channels[3].rangeIndex, 1);
    EXPECT_EQ(in.measTimeMs, 2500);
    EXPECT_EQ(in.precision.diff, out.precision.diff);
    EXPECT_EQ(in.precision.icp, out.precision.icp);
    EXPECT_EQ(in.precision.freq, 1);
    EXPECT_FALSE(in.show.dc);
    EXPECT_TRUE(in.show.ac);
    EXPECT_FALSE(in.show.freq);
}

// Raw keys are written by hand, each outside what the form accepts or of the wrong type, to check
// that reading keeps defaults field by field.
TEST_F(Qmb58SettingsTest, ValuesTheFormCannotShowAreIgnoredAndTheTimeIsClamped) {
    {
        QSettings store(path(), QSettings::IniFormat);
        store.beginGroup(QStringLiteral("Multimeter"));
        // 16 lies past the frequency list, where 13 was accepted above, so freqIndex stays 0.
        store.setValue(QStringLiteral("adc_freq"), 16);
        store.setValue(QStringLiteral("adc_fmt"), -1);
        store.setValue(QStringLiteral("i_src_val"), QStringLiteral("many"));
        // 100 ms is raised to the 250 ms floor; the second store below shows the 100000 ms
        // ceiling.
        store.setValue(QStringLiteral("meas_time"), 100);
        // Nine entries are written, but only the first four can map to channels.
        store.beginWriteArray(QStringLiteral("channels"), 9);  // more entries than channels
        store.setArrayIndex(0);
        // A range of 2 falls back to 0 while mode 1 in the same entry is kept, because values are
        // checked one by one.
        store.setValue(QStringLiteral("range"), 2);
        store.setValue(QStringLiteral("mode"), 1);
        store.setArrayIndex(1);
        store.setValue(QStringLiteral("en"), false);
        store.setArrayIndex(2);
        store.setValue(QStringLiteral("en"), QStringLiteral("no"));  // no flag: stays on
        store.setArrayIndex(3);
        // Integer 0, unlike the string above, reads as false and disables channel index 3.
        store.setValue(QStringLiteral("en"), 0);
        store.endArray();
        // An unreadable flag leaves testModes false, and an empty show/ch_dc leaves dc shown.
        store.setValue(QStringLiteral("test_modes"), QStringLiteral("maybe"));
        store.setValue(QStringLiteral("show/ch_dc"), QString());
        store.beginGroup(QStringLiteral("precision"));
        // Only entry 0 is stored: diff 13 is refused in favour of 6 while icp 0 is taken, and
        // range code 1 keeps 6, 6.
        store.beginWriteArray(QStringLiteral("ranges"), 1);  // only range code 0 stored
        store.setArrayIndex(0);
        store.setValue(QStringLiteral("diff"), 13);
        store.setValue(QStringLiteral("icp"), 0);
        store.endArray();
        store.endGroup();
        store.endGroup();
    }
    QSettings store(path(), QSettings::IniFormat);
    Qmb58Settings s;
    s.read(store);
    EXPECT_EQ(s.form.freqIndex, 0);
    EXPECT_EQ(s.form.formatIndex, 0);
    EXPECT_EQ(s.form.iSrcIndex, 0);
    EXPECT_EQ(s.measTimeMs, 250);
    EXPECT_EQ(s.form.channels[0].rangeIndex, 0);
    EXPECT_EQ(s.form.channels[0].modeIndex, 1);
    EXPECT_FALSE(s.form.channels[1].enabled);
    EXPECT_TRUE(s.form.channels[2].enabled);
    EXPECT_FALSE(s.form.channels[3].enabled);
    EXPECT_FALSE(s.form.testModes);
    EXPECT_TRUE(s.show.dc);
    EXPECT_EQ(s.precision.diff, (std::array<int, 2>{{6, 6}}));
    EXPECT_EQ(s.precision.icp, (std::array<int, 2>{{0, 6}}));

    // A separate file holds only meas_time and is read into the same object to hit the upper
    // clamp.
    QSettings big(dir.filePath(QStringLiteral("b.ini")), QSettings::IniFormat);
    big.setValue(QStringLiteral("Multimeter/meas_time"), 1000000);
    s.read(big);
    EXPECT_EQ(s.measTimeMs, 100000);
}

}  // namespace
