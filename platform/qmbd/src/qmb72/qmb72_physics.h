// What the simulated QMB72 counts, as pure functions with known answers: which inputs trigger a
// logical channel (amplitude against the thresholds, frequency within the band), the whole
// periods and reference ticks of one gate, and the boards and sources of a bench slot.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "qmb72_protocol.h"
#include "qmbd/bench.h"

namespace qmbd::qmb72 {

constexpr int POSITIONS = QMB72_POSITIONS;
constexpr int CHANNELS = QMB72_CHANNELS;

// Band limits of the input stage, Hz: the low band's filter passes up to 1 MHz, the high band
// is AC coupled from 10 Hz and counts up to 100 MHz.
constexpr double LOW_BAND_MAX_HZ = 1e6;
constexpr double HIGH_BAND_MIN_HZ = 10.0;
constexpr double HIGH_BAND_MAX_HZ = 100e6;
constexpr double AMPLITUDE_MAX_V = 100.0;

// The signal on one input: a sine of this frequency and peak amplitude around 0 V.
struct Source {
    double frequency = 0.0;  // Hz
    double amplitude = 1.0;  // V peak
};

struct Board {
    bool fitted = false;
    std::string name, serial;  // at most QMB72_TEXT_MAX characters each
};

using Boards = std::array<Board, POSITIONS>;
using Sources = std::array<Source, CHANNELS>;

// True when the input of `source` crosses both thresholds of `lchannel` and its frequency lies
// in the channel's band.
bool triggers(const Source& source, uint32_t lchannel);

// Counts of gate number `gate` (0, 1, ...) of `gateSeconds` on an input whose edges fall at
// (k + phase) / frequency: whole periods between the first and the last edge inside the gate,
// and the reference ticks between those edges. No edge pair: zero counts.
qmb72_counts gateCounts(double frequency, double phase, uint64_t gate, double gateSeconds);

// The counts the module reports for `lchannel` in gate number `gate`: zero when the input does
// not trigger or its board is missing.
qmb72_counts channelCounts(const Source& source, bool boardFitted, uint32_t lchannel, uint64_t gate,
                           double gateSeconds);

// Bench values: `posN empty|NAME[,SERIAL]` and `inK FREQ[,AMP]`. False with a message.
bool parseBoard(const std::string& text, Board* out, std::string* error);
bool parseSource(const std::string& text, Source* out, std::string* error);

// The default boards (positions 1, 2, 3, 5 and 6 fitted) and sources (input k at k kHz, 1 V).
Boards defaultBoards();
Sources defaultSources();

// The slot's settings whose keys passed the check.
struct Settings {
    bool modificationM = true;  // "QMB72М": boards report serials
    int firmware = 4;
    Boards boards;
    Sources sources;
};
Settings settingsOf(const BenchModule& desc);
bool checkSetting(const std::string& key, const std::string& value, std::string* error);

}  // namespace qmbd::qmb72
