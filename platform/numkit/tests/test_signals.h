// Analytic test signals with known DC, amplitude, frequency and noise.
#pragma once

#include <vector>

namespace numkit_test {

struct Tone {
    double amplitude;
    double cyclesPerRecord;  // frequency in lines of the n-sample record
    double phase = 0.0;
};

// dc + sum of tones + seeded Gaussian noise of the given RMS.
std::vector<double> makeSignal(int n, double dc, const std::vector<Tone> &tones,
                               double noiseRms = 0.0, unsigned seed = 1);

}  // namespace numkit_test
