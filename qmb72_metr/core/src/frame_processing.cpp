#include "qmb72core/frame_processing.h"

#include "numkit.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// One value per millisecond of the longest measuring time would already be far above anything a
// frequency meter delivers; a bound keeps frame sizes an int.
constexpr double MAX_SAMPLES_PER_CHANNEL = 1e6;

}  // namespace

int qmb72SamplesPerChannel(double framesPerSecond, int measTimeMs) {
    const double exact = framesPerSecond * measTimeMs / 1000.0;
    if (!std::isfinite(exact) || exact <= 0.0 || exact > MAX_SAMPLES_PER_CHANNEL) return 0;
    // A module whose gate is longer than the measuring time still gives one value per frame.
    return std::max(1, static_cast<int>(std::lround(exact)));
}

int qmb72ApplyFrame(const double *frame, int samplesPerChannel, const QVector<int> &enabled,
                    const QVector<int> &statuses, QVector<Qmb72ChannelResult> &results) {
    const int j = enabled.size();
    int failures = 0;
    std::vector<double> samples(static_cast<size_t>(samplesPerChannel > 0 ? samplesPerChannel : 0));
    for (int p = 0; p < j; ++p) {
        const int ch = enabled.at(p);
        if (ch < 0 || ch >= results.size()) continue;
        Qmb72ChannelResult &r = results[ch];
        r.status = p < statuses.size() ? statuses.at(p) : qmb72::CH_NOTHING_NEW;
        if (r.status != qmb72::CH_NEW || samplesPerChannel < 1) continue;
        if (samplesPerChannel == 1) {
            r.value = frame[p];
            continue;
        }
        for (int k = 0; k < samplesPerChannel; ++k)
            samples[static_cast<size_t>(k)] = frame[static_cast<size_t>(k) * j + p];
        double mean = 0.0;
        if (numkit_acdc_estimation(samples.data(), samplesPerChannel, &mean, nullptr) == 0) {
            r.value = mean;
        } else {
            r.status = qmb72::CH_FAILED;
            ++failures;
        }
    }
    return failures;
}
