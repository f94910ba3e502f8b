// The "Multimeter" settings group: defaults, a round trip through the file, and stored values the
// form cannot show.
#include <gtest/gtest.h>

#include "base/testing/scratch_dir.h"
#include "qmb72core/settings.h"

#include <QSettings>

namespace {

// Every store in these tests is an INI QSettings built on path(), so reads and writes go to that
// one file, not the program's default store.
class Qmb72SettingsTest : public ::testing::Test {
protected:
    QString path() const { return QString::fromStdString(dir.file("QMB72_metr.ini")); }
    base::testing::ScratchDir dir;
};

TEST_F(Qmb72SettingsTest, AnEmptyStoreGivesTheDefaults) {
    QSettings store(path(), QSettings::IniFormat);
    Qmb72Settings s;
    s.read(store);
    // With nothing stored, read keeps the values Qmb72Settings starts with: 1000 ms, all indexes 0
    // and six decimals for both readings.
    EXPECT_EQ(s.measTimeMs, 1000);
    for (const auto &c : s.channels) EXPECT_EQ(c.ampRange + c.freqRange, 0);
    EXPECT_EQ(s.freqDecimals, 6);
    EXPECT_EQ(s.periodDecimals, 6);
}

TEST_F(Qmb72SettingsTest, RoundTripThroughTheFile) {
    Qmb72Settings out;
    out.measTimeMs = 19;
    out.channels[0] = {1, 0};
    out.channels[7] = {0, 1};
    out.channels[15] = {1, 1};
    out.freqDecimals = 9;
    out.periodDecimals = 2;
    {
        QSettings store(path(), QSettings::IniFormat);
        out.write(store);
    }
    QSettings store(path(), QSettings::IniFormat);
    // The raw keys show the layout: a size entry of 16 and entries numbered from 1, so channel
    // index 15 is stored under 16.
    EXPECT_EQ(store.value("Multimeter/meas_time").toInt(), 19);
    EXPECT_EQ(store.value("Multimeter/channels/size").toInt(), 16);
    EXPECT_EQ(store.value("Multimeter/channels/16/FreqRange").toInt(), 1) << "1-based entries";
    EXPECT_EQ(store.value("Multimeter/precision/freq").toInt(), 9);
    Qmb72Settings in;
    in.read(store);
    EXPECT_EQ(in.measTimeMs, 19);
    for (size_t i = 0; i < 16; ++i) {
        EXPECT_EQ(in.channels[i].ampRange, out.channels[i].ampRange) << i;
        EXPECT_EQ(in.channels[i].freqRange, out.channels[i].freqRange) << i;
    }
    EXPECT_EQ(in.freqDecimals, 9);
    EXPECT_EQ(in.periodDecimals, 2);
}

TEST_F(Qmb72SettingsTest, StoredValuesTheFormCannotShow) {
    const struct {
        const char *key;
        QVariant stored;
        int measTime, amp1, freq1, freqDecimals;
    } cases[] = {
        {"Multimeter/channels/1/AmpRange", 2, 1000, 0, 0, 6},
        {"Multimeter/channels/1/AmpRange", -1, 1000, 0, 0, 6},
        {"Multimeter/channels/1/AmpRange", "x", 1000, 0, 0, 6},
        {"Multimeter/channels/1/AmpRange", "1.5", 1000, 0, 0, 6},
        {"Multimeter/channels/1/AmpRange", 1, 1000, 1, 0, 6},
        {"Multimeter/channels/1/FreqRange", 3, 1000, 0, 0, 6},
        {"Multimeter/channels/1/FreqRange", 1, 1000, 0, 1, 6},
        {"Multimeter/meas_time", 0, 1, 0, 0, 6},
        {"Multimeter/meas_time", 300000, 200000, 0, 0, 6},
        {"Multimeter/meas_time", "soon", 1000, 0, 0, 6},
        {"Multimeter/precision/freq", 13, 1000, 0, 0, 6},
        {"Multimeter/precision/freq", -1, 1000, 0, 0, 6},
        {"Multimeter/precision/freq", 12, 1000, 0, 0, 12},
    };
    // Each case stores one key beside a size of 16; a rejected index or decimal count keeps its
    // default, the measuring time is clamped (0 to 1, 300000 to 200000), and unparsable text keeps
    // 1000.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << " = " << c.stored.toString().toStdString());
        QSettings store(path(), QSettings::IniFormat);
        // clear() empties the file between cases, so only this case's key is present.
        store.clear();
        store.setValue("Multimeter/channels/size", 16);
        store.setValue(QString::fromLatin1(c.key), c.stored);
        Qmb72Settings s;
        s.read(store);
        EXPECT_EQ(s.measTimeMs, c.measTime);
        EXPECT_EQ(s.channels[0].ampRange, c.amp1);
        EXPECT_EQ(s.channels[0].freqRange, c.freq1);
        EXPECT_EQ(s.freqDecimals, c.freqDecimals);
    }
}

}  // namespace
