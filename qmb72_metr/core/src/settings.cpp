/*
 * Reads and writes the meter's settings in a QSettings store under one group: the measuring time,
 * an array of amplitude and band indexes per channel, and a nested precision group with two
 * decimal counts. read replaces a field only when the stored value converts to an integer. The
 * measuring time is clamped into its limits, while an index or decimal count outside its bounds
 * keeps the value already held, so values set before read survive bad or missing entries. write
 * stores every field back in the same layout.
 */
#include "qmb72core/settings.h"

#include <QSettings>

#include <algorithm>

namespace {

const char GROUP[] = "Multimeter";
const char MEAS_TIME_KEY[] = "meas_time";
const char CHANNELS_ARRAY[] = "channels";
const char AMP_RANGE_KEY[] = "AmpRange";
const char FREQ_RANGE_KEY[] = "FreqRange";
const char PRECISION_GROUP[] = "precision";
const char FREQ_KEY[] = "freq";
const char PERIOD_KEY[] = "period";

// The stored value when it is an integer in [low, high], else `current`.
int readInRange(QSettings &store, const char *key, int current, int low, int high) {
    const QString k = QString::fromLatin1(key);
    if (!store.contains(k)) return current;
    bool ok = false;
    const int v = store.value(k).toInt(&ok);
    // A text such as "1.5" or "x" fails the integer conversion and keeps `current`, as does any
    // integer outside [low, high].
    return ok && v >= low && v <= high ? v : current;
}

}  // namespace

void Qmb72Settings::read(QSettings &store) {
    store.beginGroup(QString::fromLatin1(GROUP));
    if (store.contains(QString::fromLatin1(MEAS_TIME_KEY))) {
        bool ok = false;
        const int t = store.value(QString::fromLatin1(MEAS_TIME_KEY)).toInt(&ok);
        // Unlike the other fields, a parsable time outside the limits is moved to the nearest
        // limit rather than dropped, e.g. 0 becomes MEAS_TIME_MIN_MS.
        if (ok) measTimeMs = std::clamp(t, qmb72::MEAS_TIME_MIN_MS, qmb72::MEAS_TIME_MAX_MS);
    }
    // Every entry is read whatever size is stored: a missing one keeps its value.
    store.beginReadArray(QString::fromLatin1(CHANNELS_ARRAY));
    for (int i = 0; i < qmb72::CHANNELS; ++i) {
        store.setArrayIndex(i);
        Channel &c = channels[static_cast<size_t>(i)];
        c.ampRange = readInRange(store, AMP_RANGE_KEY, c.ampRange, 0, qmb72::RANGE_ITEMS - 1);
        c.freqRange = readInRange(store, FREQ_RANGE_KEY, c.freqRange, 0, qmb72::BAND_ITEMS - 1);
    }
    store.endArray();
    store.beginGroup(QString::fromLatin1(PRECISION_GROUP));
    freqDecimals = readInRange(store, FREQ_KEY, freqDecimals, 0, qmb72::MAX_DECIMALS);
    periodDecimals = readInRange(store, PERIOD_KEY, periodDecimals, 0, qmb72::MAX_DECIMALS);
    store.endGroup();
    store.endGroup();
}

void Qmb72Settings::write(QSettings &store) const {
    store.beginGroup(QString::fromLatin1(GROUP));
    store.setValue(QString::fromLatin1(MEAS_TIME_KEY), measTimeMs);
    store.beginWriteArray(QString::fromLatin1(CHANNELS_ARRAY), qmb72::CHANNELS);
    for (int i = 0; i < qmb72::CHANNELS; ++i) {
        store.setArrayIndex(i);
        const Channel &c = channels[static_cast<size_t>(i)];
        store.setValue(QString::fromLatin1(AMP_RANGE_KEY), c.ampRange);
        store.setValue(QString::fromLatin1(FREQ_RANGE_KEY), c.freqRange);
    }
    store.endArray();
    store.beginGroup(QString::fromLatin1(PRECISION_GROUP));
    store.setValue(QString::fromLatin1(FREQ_KEY), freqDecimals);
    store.setValue(QString::fromLatin1(PERIOD_KEY), periodDecimals);
    store.endGroup();
    store.endGroup();
}
