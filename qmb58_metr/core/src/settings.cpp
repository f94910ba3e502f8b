/*
 * Loads and stores the multimeter's saved settings in a QSettings store, all under a "Multimeter"
 * group: the acquisition indexes, the measuring time, the options of each channel, the display
 * decimals and which readings are shown. read keeps a field's current value whenever the stored
 * one is missing, cannot be parsed or is out of range, so whatever the object holds before the
 * call acts as the default. write stores the same keys in the same groups and arrays, so a later
 * read finds them. Groups and arrays are opened and closed in nested pairs, and each pair must
 * stay balanced or later keys land in the wrong group.
 */
#include "qmb58core/settings.h"

#include <QSettings>

#include <algorithm>

namespace {

// The stored int when it lies in [low, high], else `current`.
int readInRange(QSettings &store, const QString &key, int current, int low, int high) {
    // A missing key returns at once, so `current` is the only possible result.
    if (!store.contains(key)) return current;
    bool ok = false;
    const int v = store.value(key).toInt(&ok);
    // For example, a stored 7 with range 0..1 keeps `current`, and so does "abc", because toInt
    // sets ok to false.
    return ok && v >= low && v <= high ? v : current;
}

// The stored flag when it reads as one ("true"/"false", 1/0), else `current`: any other text
// would otherwise count as true.
bool readBool(QSettings &store, const QString &key, bool current) {
    if (!store.contains(key)) return current;
    // Trimming and lower-casing let " TRUE " or "False" count as flags.
    const QString text = store.value(key).toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    return current;
}

}  // namespace

void Qmb58Settings::read(QSettings &store) {
    store.beginGroup(QStringLiteral("Multimeter"));
    // The upper bound is the last valid index of the frequency list.
    form.freqIndex =
        readInRange(store, QStringLiteral("adc_freq"), form.freqIndex, 0, kFreqItems - 1);
    form.formatIndex = readInRange(store, QStringLiteral("adc_fmt"), form.formatIndex, 0, 1);
    // Unlike the other fields, an out-of-range time is clamped to the nearest bound rather than
    // rejected. A value below kMeasTimeMin becomes kMeasTimeMin, and text that does not parse
    // keeps the current time.
    if (store.contains(QStringLiteral("meas_time"))) {
        bool ok = false;
        const int t = store.value(QStringLiteral("meas_time")).toInt(&ok);
        if (ok) measTimeMs = std::clamp(t, kMeasTimeMin, kMeasTimeMax);
    }
    form.iSrcIndex = readInRange(store, QStringLiteral("i_src_val"), form.iSrcIndex, 0, 1);
    form.testModes = readBool(store, QStringLiteral("test_modes"), form.testModes);

    // Reading stops at the smaller of the stored count and the channel count. Extra stored entries
    // are ignored, and channels with no stored entry keep their defaults.
    const int stored = store.beginReadArray(QStringLiteral("channels"));
    for (int i = 0; i < stored && i < static_cast<int>(form.channels.size()); ++i) {
        store.setArrayIndex(i);
        Qmb58FormState::Channel &c = form.channels[static_cast<size_t>(i)];
        c.enabled = readBool(store, QStringLiteral("en"), c.enabled);
        c.rangeIndex = readInRange(store, QStringLiteral("range"), c.rangeIndex, 0, 1);
        c.acIndex = readInRange(store, QStringLiteral("ac_mode"), c.acIndex, 0, 1);
        c.modeIndex = readInRange(store, QStringLiteral("mode"), c.modeIndex, 0, 1);
    }
    // The channel array must be closed before the "precision" group opens, or that group would
    // nest inside the last array entry.
    store.endArray();

    store.beginGroup(QStringLiteral("precision"));
    // Both entries are read whatever size is stored: a missing one keeps its default.
    store.beginReadArray(QStringLiteral("ranges"));
    for (int r = 0; r < 2; ++r) {
        store.setArrayIndex(r);
        precision.diff[static_cast<size_t>(r)] = readInRange(
            store, QStringLiteral("diff"), precision.diff[static_cast<size_t>(r)], 0, kDecimalsMax);
        precision.icp[static_cast<size_t>(r)] = readInRange(
            store, QStringLiteral("icp"), precision.icp[static_cast<size_t>(r)], 0, kDecimalsMax);
    }
    store.endArray();
    // This is read after endArray, so it comes from the "precision" group itself and not from an
    // array entry.
    precision.freq = readInRange(store, QStringLiteral("freq"), precision.freq, 0, kDecimalsMax);
    store.endGroup();

    store.beginGroup(QStringLiteral("show"));
    show.dc = readBool(store, QStringLiteral("ch_dc"), show.dc);
    show.ac = readBool(store, QStringLiteral("ch_ac"), show.ac);
    show.freq = readBool(store, QStringLiteral("ch_freq"), show.freq);
    store.endGroup();
    // This closes "Multimeter", after the endGroup above has closed "show".
    store.endGroup();
}

// Writes each field unchecked; read does the range checks when the values come back.
void Qmb58Settings::write(QSettings &store) const {
    store.beginGroup(QStringLiteral("Multimeter"));
    store.setValue(QStringLiteral("adc_freq"), form.freqIndex);
    store.setValue(QStringLiteral("adc_fmt"), form.formatIndex);
    // The time is stored as set. An out-of-bounds value is clamped on the next read.
    store.setValue(QStringLiteral("meas_time"), measTimeMs);
    store.setValue(QStringLiteral("i_src_val"), form.iSrcIndex);
    store.setValue(QStringLiteral("test_modes"), form.testModes);
    // The array size written here is the stored count that read uses to bound its loop.
    store.beginWriteArray(QStringLiteral("channels"), static_cast<int>(form.channels.size()));
    for (int i = 0; i < static_cast<int>(form.channels.size()); ++i) {
        store.setArrayIndex(i);
        const Qmb58FormState::Channel &c = form.channels[static_cast<size_t>(i)];
        store.setValue(QStringLiteral("en"), c.enabled);
        store.setValue(QStringLiteral("range"), c.rangeIndex);
        store.setValue(QStringLiteral("ac_mode"), c.acIndex);
        store.setValue(QStringLiteral("mode"), c.modeIndex);
    }
    store.endArray();
    store.beginGroup(QStringLiteral("precision"));
    // The two entries match the fixed two-entry loop in read.
    store.beginWriteArray(QStringLiteral("ranges"), 2);
    for (int r = 0; r < 2; ++r) {
        store.setArrayIndex(r);
        store.setValue(QStringLiteral("diff"), precision.diff[static_cast<size_t>(r)]);
        store.setValue(QStringLiteral("icp"), precision.icp[static_cast<size_t>(r)]);
    }
    store.endArray();
    store.setValue(QStringLiteral("freq"), precision.freq);
    store.endGroup();
    store.beginGroup(QStringLiteral("show"));
    store.setValue(QStringLiteral("ch_dc"), show.dc);
    store.setValue(QStringLiteral("ch_ac"), show.ac);
    store.setValue(QStringLiteral("ch_freq"), show.freq);
    store.endGroup();
    store.endGroup();
}
