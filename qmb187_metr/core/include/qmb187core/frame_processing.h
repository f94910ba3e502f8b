// What the measurement thread does with one received frame: split the interleaved samples per
// enabled channel and compute each channel's DC, AC (RMS), frequency of the strongest line and
// signal-to-noise value with numkit. The enabled channels of a frame are processed in parallel.
#pragma once

#include <array>
#include <cstddef>
#include <vector>

namespace qmb187 {

struct ChannelValues {
    bool enabled = false;
    double dc = 0.0;  // V
    double ac = 0.0;  // V, RMS
    double snr = 0.0;
    double frequency = 0.0;  // Hz
};

constexpr int kWindowCode = 7;  // numkit's 4-term Blackman-Harris
constexpr int kSnrHarmonics = 6;

// One channel's chain on `samples` (n of them, overwritten by their windowed copy; `amp` holds
// n / 2 + 1 values). 0, or the status of the first of the four calls that failed; a failure of
// the SNR call only sets snr to 0.
int processChannel(double* samples, int n, double adcHz, double* amp, ChannelValues* out);

class FrameProcessor {
public:
    // Buffers for frames of `frameSize` samples per channel of the enabled channels; the old ones
    // are freed. Frame size 0 or no channel leaves no buffers.
    void configure(size_t frameSize, const std::array<bool, 2>& enabled);

    size_t frameSize() const { return frameSize_; }
    int channelCount() const { return static_cast<int>(order_.size()); }
    size_t totalSamples() const { return frameSize_ * order_.size(); }
    // The raw frame: sample j of the k-th enabled channel at j x count + k.
    double* raw() { return raw_.data(); }

    // Splits the raw frame and processes every enabled channel (in parallel when there are two);
    // `values` gets the enabled flags and, for enabled channels, their values. 0, or the first
    // failing status (channel 1 before channel 2); values are then not to be shown.
    int process(double adcHz, std::array<ChannelValues, 2>& values);

    // Bytes held in the frame buffers, for the memory figure of the benchmark.
    size_t bufferBytes() const;

private:
    struct ChannelBuffers {
        std::vector<double> samples;
        std::vector<double> amp;
    };
    int processOne(int position, int channel, double adcHz, ChannelValues* out);

    size_t frameSize_ = 0;
    std::vector<int> order_;  // enabled channels in increasing order
    std::vector<double> raw_;
    std::array<ChannelBuffers, 2> buffers_;
    std::array<bool, 2> enabled_{false, false};
};

}  // namespace qmb187
