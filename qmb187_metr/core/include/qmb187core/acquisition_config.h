// The acquisition configuration of QMB187_metr as pure arithmetic: the record the module API
// takes, built from what the form shows, the measuring time kept in samples when the frequency
// changes, and the time a whole frame may take.
#pragma once

#include <array>

#include "QMB187API.h"

namespace qmb187 {

constexpr int kMinMeasTimeMs = 1;
constexpr int kMaxMeasTimeMs = 200000;
constexpr int kSofTimeoutMs = 2000;
constexpr int kReceivePieceMs = 500;

// What the form holds: the frequency (Hz) of the current `adcFreq` item, `measTime` (ms) and
// per channel the enable box, the range and mode indexes.
struct FormState {
    double frequencyHz = 10e6;
    int measTimeMs = 20;
    std::array<bool, 2> enabled{true, true};
    std::array<int, 2> range{0, 0};
    std::array<int, 2> mode{0, 0};
};

struct BuiltConfig {
    TQMB187_CONFIG config;
    int enabledCount = 0;
    // The measuring time that goes with the frame size; differs from the form's when the frame
    // was capped (the form then shows it). Meaningless without an enabled channel.
    int measTimeMs = 0;
    bool measTimeCapped = false;
};

// The configuration record for the form: fixed fields, divider, channels, and the frame size of
// the measuring time, capped at QMB187_FRAME_CAP samples over all enabled channels. A frequency
// that is not above 0 builds no frame (frame size 0), as no channel does.
BuiltConfig buildConfig(const FormState& form);

// The measuring time that keeps the number of samples when the frequency changes from `fromHz`
// to `toHz`, truncated and held within the spin box's range. Unchanged for a frequency not
// above 0.
int rescaledMeasTime(int measTimeMs, double fromHz, double toHz);

// Time-out of one whole frame: the frequency / 200000 x measuring time + 4000 ms, truncated.
int frameTimeoutMs(double adcHz, int measTimeMs);

}  // namespace qmb187
