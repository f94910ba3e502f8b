// Bench-file settings of a simulated QMB187 slot and their check.
//   dc1, amp1, freq1, noise1 (and ...2): input signal of channel 1 (2): DC in V, sine peak in V,
//       sine frequency in Hz, noise in V rms (defaults: channel 1 1.0 V DC with a 2.0 V, 1 kHz
//       sine; channel 2 -0.2 V DC with a 0.5 V, 50 kHz sine; no noise)
//   fpga loaded|unloaded: whether the FPGA is loaded when the server starts (default unloaded)
#pragma once

#include <array>
#include <string>

#include "qmb187_physics.h"
#include "qmbd/bench.h"

namespace qmbd::qmb187 {

struct Qmb187Settings {
    std::array<InputSignal, 2> inputs{InputSignal{1.0, 2.0, 1000.0, 0.0},
                                      InputSignal{-0.2, 0.5, 50000.0, 0.0}};
    bool fpgaLoaded = false;
};

bool checkQmb187Setting(const std::string& key, const std::string& value, std::string* error);
Qmb187Settings qmb187Settings(const BenchModule& desc);

}  // namespace qmbd::qmb187
