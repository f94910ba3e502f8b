// The per-channel signal chain of the multimeters (DC/AC, window, spectrum, peak, SNR) timed
// against a bare FFTW r2c execute of the same size, measured alternately in the same run so both
// see the same machine state. The machine is often shared: run with --benchmark_repetitions and
// read the medians. Counters:
//   vs_fft   chain time / bare r2c time                      (goal: at most 1.4 at 200 000
//            samples)
//   rt_2ch   two channels' chain time / frame time at 10 MHz (goal: at most 0.25 at 200 000
//            samples)
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#include "fft_plans.h"
#include "numkit.h"

namespace {

constexpr double kSampleRateHz = 10e6;
constexpr int kChannels = 2;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A sine off the line grid with DC and seeded noise: the peak search and SNR do real work.
std::vector<double> testSignal(int n) {
    std::vector<double> x(static_cast<size_t>(n));
    std::mt19937_64 rng(12345);
    std::normal_distribution<double> noise(0.0, 1e-3);
    const double freq = 1234.567e3;
    for (int i = 0; i < n; ++i)
        x[static_cast<size_t>(i)] =
            0.25 + 1.5 * std::sin(2.0 * M_PI * freq * i / kSampleRateHz) + noise(rng);
    return x;
}

// The transform numkit runs, on its own: numkit's cached plan for n (the same planner flags and
// the same threads, which large sizes split over), executed on FFTW-aligned buffers as numkit
// executes it. Plan creation is outside the timing here and in the chain (warmed up first).
struct BareR2c {
    explicit BareR2c(int n)
        : n(n),
          in(fftw_alloc_real(static_cast<size_t>(n))),
          out(fftw_alloc_complex(static_cast<size_t>(n) / 2 + 1)),
          plan(numkit::r2cPlan(n)) {}
    ~BareR2c() {
        fftw_free(in);
        fftw_free(out);
    }
    bool ok() const { return in && out && plan; }
    void run() { fftw_execute_dft_r2c(plan->plan, in, out); }
    int n;
    double *in;
    fftw_complex *out;
    std::shared_ptr<const numkit::R2cPlan> plan;
};

struct Chain {
    explicit Chain(int n)
        : n(n), windowed(static_cast<size_t>(n)), amp(static_cast<size_t>(n) / 2 + 1) {}

    // One channel, as the measurement thread runs it; false when a step failed.
    bool run(const double *x) {
        double dc = 0, ac = 0, df = 0, freq = 0, snr = 0;
        numkit_window_info info;
        const int m = n / 2 + 1;
        bool ok = numkit_acdc_estimation(x, n, &dc, &ac) == NUMKIT_OK &&
                  numkit_scaled_window(x, n, NUMKIT_WINDOW_BLACKMAN_HARRIS_4, 0, &info,
                                       windowed.data()) == NUMKIT_OK &&
                  numkit_amp_pha_spectrum(windowed.data(), n, 1.0 / kSampleRateHz, 0, amp.data(),
                                          nullptr, &df) == NUMKIT_OK &&
                  numkit_find_peak_freq_spectrum(amp.data(), m, df, -1.0, info, &freq, nullptr) ==
                      NUMKIT_OK &&
                  numkit_calc_spectrum_params(amp.data(), m, df, freq, 6, info, &snr, nullptr,
                                              nullptr, nullptr, nullptr) == NUMKIT_OK;
        benchmark::DoNotOptimize(dc);
        benchmark::DoNotOptimize(ac);
        benchmark::DoNotOptimize(snr);
        return ok;
    }

    int n;
    std::vector<double> windowed;
    std::vector<double> amp;
};

void BM_ChannelChain(benchmark::State &state) {
    const int n = static_cast<int>(state.range(0));
    const std::vector<double> x = testSignal(n);
    BareR2c bare(n);
    if (!bare.ok()) {
        state.SkipWithError("no FFTW plan or buffers");
        return;
    }
    std::copy(x.begin(), x.end(), bare.in);
    Chain chain(n);
    if (!chain.run(x.data())) {  // also builds and caches numkit's plan and window
        state.SkipWithError("numkit chain failed");
        return;
    }
    double chainSeconds = 0, fftSeconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bare.run();
        fftSeconds += secondsSince(t0);
        benchmark::DoNotOptimize(bare.out);

        t0 = Clock::now();
        const bool ok = chain.run(x.data());
        const double s = secondsSince(t0);
        chainSeconds += s;
        state.SetIterationTime(s);
        if (!ok) {
            state.SkipWithError("numkit chain failed");
            return;
        }
    }
    const double perChain = chainSeconds / static_cast<double>(state.iterations());
    const double frameSeconds = n / kSampleRateHz;
    state.counters["vs_fft"] = chainSeconds / fftSeconds;
    state.counters["rt_2ch"] = kChannels * perChain / frameSeconds;
    state.counters["samples"] = n;
}

BENCHMARK(BM_ChannelChain)
    ->Arg(20000)
    ->Arg(200000)
    ->Arg(8388352)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
