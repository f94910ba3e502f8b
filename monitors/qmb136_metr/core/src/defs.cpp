/*
 * Fills a settings record with defaults and brings a record loaded from file into the ranges of
 * the page's tables and rings. AdjustDefsAtStart is the start-up step, which clamps and then
 * forces the sample time. ChosenFrequency checks its index on its own, so it can be called on a
 * record that was never clamped.
 */
#include "qmb136core/defs.h"

#include <algorithm>
#include <iterator>

namespace {
// Each entry divides 8000 evenly, so its divider gives back exactly the same frame frequency.
constexpr double DEFAULT_FREQUENCIES[] = {4000, 2000, 1000, 500, 200, 100, 50, 25, 20, 10, 5};
constexpr int DEFAULT_DIGITS = 4;
}  // namespace

void InitDefs(Qmb136Defs* defs) {
    const int count = static_cast<int>(std::size(DEFAULT_FREQUENCIES));
    defs->freqCount = count;
    std::copy(DEFAULT_FREQUENCIES, DEFAULT_FREQUENCIES + count, defs->freqTable);
    defs->resetAfterStart = 0;
    defs->saveAfterClose = 0;
    defs->writeLodFile = 0;
    for (int g = 0; g < QMB136_RANGE_ITEMS; ++g)
        defs->dcDigits[g] = defs->acDigits[g] = DEFAULT_DIGITS;
    defs->freqIndex = 0;
    defs->correctionMode = 1;
    defs->interval = 0;
    defs->sampleTime = QMB136_START_SAMPLE_TIME_MS;
    for (Qmb136ChannelSettings& ch : defs->channels) ch = {0, 0, QMB136_MODE_ITEM_DC};
}

void ClampDefsToTables(Qmb136Defs* defs, int pages) {
    // The count is clamped first because the index bound below depends on it. A count of at least
    // 1 keeps that bound at 0 or more, as std::clamp requires.
    defs->freqCount = std::clamp(defs->freqCount, 1, QMB136_FREQ_CAPACITY);
    defs->freqIndex = std::clamp(defs->freqIndex, 0, defs->freqCount - 1);
    defs->correctionMode = std::clamp(defs->correctionMode, 0, QMB136_CORRECTION_MAX);
    defs->interval = std::max(defs->interval, 0);
    for (int r = 0; r < QMB136_ROWS; ++r) {
        Qmb136ChannelSettings& ch = defs->channels[r];
        // Any nonzero enable becomes 1.
        ch.enable = ch.enable ? 1 : 0;
        ch.range = std::clamp(ch.range, 0, QMB136_RANGE_ITEMS - 1);
        // "R" exists on inputs 1 to 8 only; any other value is no item of the mode ring.
        if (ch.mode != QMB136_MODE_ITEM_DC && !(ch.mode == QMB136_MODE_ITEM_R && r < 8))
            ch.mode = QMB136_MODE_ITEM_DC;
    }
    // The upper bound stays at 0 or more even when pages is 0 or negative.
    defs->lastPage = std::clamp(defs->lastPage, 0, std::max(pages - 1, 0));
}

void AdjustDefsAtStart(Qmb136Defs* defs, int pages) {
    ClampDefsToTables(defs, pages);
    defs->sampleTime = QMB136_START_SAMPLE_TIME_MS;
}

double ChosenFrequency(const Qmb136Defs& defs) {
    if (defs.freqIndex < 0 || defs.freqIndex >= defs.freqCount ||
        defs.freqIndex >= QMB136_FREQ_CAPACITY)
        return 0.0;
    return defs.freqTable[defs.freqIndex];
}
