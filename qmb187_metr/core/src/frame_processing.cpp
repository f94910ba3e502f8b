/*
 * Runs each enabled channel's samples through numkit: DC and AC estimate, window in place,
 * amplitude spectrum, peak frequency, then SNR. FrameProcessor owns one raw interleaved buffer
 * and, per channel, a sample buffer and a spectrum buffer, all sized by configure. configure must
 * come before raw() is filled, and process must come after it. process copies each channel out of
 * the raw frame into its own buffer and runs the chain there, the second channel on its own thread
 * when it can get one. Each channel writes only its own buffers and its own entry of values.
 */
#include "qmb187core/frame_processing.h"

#include <future>
#include <system_error>

#include "numkit.h"

namespace qmb187 {

// Each step runs only while the previous ones returned 0. The first failing status is returned,
// and outputs of the later steps are left as they were.
int processChannel(double* samples, int n, double adcHz, double* amp, ChannelValues* out) {
    int status = numkit_acdc_estimation(samples, n, &out->dc, &out->ac);
    numkit_window_info info;
    // The samples are not needed once DC and AC are known: the window goes over them in place.
    if (status == 0) status = numkit_scaled_window(samples, n, kWindowCode, 0, &info, samples);
    double df = 0.0;
    // Sample spacing is 1/adcHz. df comes back as the line spacing, e.g. 50 Hz for 200000 samples
    // at 10 MHz.
    if (status == 0)
        status = numkit_amp_pha_spectrum(samples, n, 1.0 / adcHz, 0, amp, nullptr, &df);
    // A one-sided spectrum of n samples has n/2 + 1 lines, the size configure gives amp.
    const int m = n / 2 + 1;
    if (status == 0)
        status = numkit_find_peak_freq_spectrum(amp, m, df, -1.0, info, &out->frequency, nullptr);
    // A failing SNR call does not change status; snr is reset to 0 so that no stale value is
    // shown.
    if (status == 0 &&
        numkit_calc_spectrum_params(amp, m, df, out->frequency, kSnrHarmonics, info, &out->snr,
                                    nullptr, nullptr, nullptr, nullptr) != 0)
        out->snr = 0.0;
    return status;
}

void FrameProcessor::configure(size_t frameSize, const std::array<bool, 2>& enabled) {
    order_.clear();
    for (int ch = 0; ch < 2; ++ch)
        if (enabled[ch] && frameSize > 0) order_.push_back(ch);
    enabled_ = enabled;
    frameSize_ = order_.empty() ? 0 : frameSize;
    // Swapping with empty vectors gives the memory back before the new buffers are made.
    std::vector<double>().swap(raw_);
    for (auto& b : buffers_) {
        std::vector<double>().swap(b.samples);
        std::vector<double>().swap(b.amp);
    }
    // totalSamples uses frameSize_ and order_ as set above, so it is 0 when no channel is enabled.
    raw_.resize(totalSamples());
    for (int ch : order_) {
        buffers_[ch].samples.resize(frameSize_);
        buffers_[ch].amp.resize(frameSize_ / 2 + 1);
    }
}

int FrameProcessor::processOne(int position, int channel, double adcHz, ChannelValues* out) {
    double* dst = buffers_[channel].samples.data();
    const double* src = raw_.data() + position;
    const size_t stride = order_.size();
    // The stride is the number of enabled channels, and position is the index among them, not the
    // channel number. Channel 2 alone sits at position 0 with stride 1.
    for (size_t j = 0; j < frameSize_; ++j) dst[j] = src[j * stride];
    return processChannel(dst, static_cast<int>(frameSize_), adcHz, buffers_[channel].amp.data(),
                          out);
}

int FrameProcessor::process(double adcHz, std::array<ChannelValues, 2>& values) {
    for (int ch = 0; ch < 2; ++ch) values[ch].enabled = enabled_[ch];
    if (order_.empty()) return 0;
    // A single channel runs on the calling thread.
    if (order_.size() == 1) return processOne(0, order_[0], adcHz, &values[order_[0]]);
    std::future<int> second;
    try {
        // values is captured by reference; second.get() below waits for the task before process
        // returns.
        second = std::async(std::launch::async, [this, adcHz, &values] {
            return processOne(1, order_[1], adcHz, &values[order_[1]]);
        });
    } catch (const std::system_error&) {
        // No thread to be had: the two channels one after the other.
    }
    const int first = processOne(0, order_[0], adcHz, &values[order_[0]]);
    // second is valid only when async started a thread; otherwise channel 2 runs here.
    const int other =
        second.valid() ? second.get() : processOne(1, order_[1], adcHz, &values[order_[1]]);
    // Channel 1's status wins when both channels failed.
    return first != 0 ? first : other;
}

size_t FrameProcessor::bufferBytes() const {
    // Capacity is used, so the figure counts memory allocated, not only elements in use.
    size_t bytes = raw_.capacity() * sizeof(double);
    for (const auto& b : buffers_)
        bytes += (b.samples.capacity() + b.amp.capacity()) * sizeof(double);
    return bytes;
}

}  // namespace qmb187
