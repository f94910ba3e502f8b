/*
 * Builds test records: each sample starts at dc, every tone adds
 * amplitude·sin(2π·cyclesPerRecord·i/n + phase), then seeded Gaussian noise is added, so equal
 * arguments give equal records.
 */
#include "test_signals.h"

#include <cmath>
#include <random>

namespace numkit_test {

std::vector<double> makeSignal(int n, double dc, const std::vector<Tone> &tones, double noiseRms,
                               unsigned seed) {
    std::vector<double> x(static_cast<std::size_t>(n), dc);
    for (const Tone &t : tones) {
        for (int i = 0; i < n; ++i)
            x[i] += t.amplitude * std::sin(2.0 * M_PI * t.cyclesPerRecord * i / n + t.phase);
    }
    // A zero or negative noiseRms adds no noise and draws nothing.
    if (noiseRms > 0.0) {
        std::mt19937 gen(seed);
        std::normal_distribution<double> noise(0.0, noiseRms);
        for (double &v : x) v += noise(gen);
    }
    return x;
}

}  // namespace numkit_test
