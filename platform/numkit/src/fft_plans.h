// FFTW r2c plans cached per size, and per-thread aligned scratch buffers.
//
// FFTW's planner is not thread-safe, so plans are made and destroyed under
// one lock; fftw_execute_dft_r2c on the caller's own buffers is thread-safe,
// which is how every call runs a plan.
#pragma once

#include <fftw3.h>

#include <memory>

namespace numkit {

struct R2cPlan {
    int n = 0;
    fftw_plan plan = nullptr;
    ~R2cPlan();
};

// Threads a frame of n samples is worked on: from a million samples on a transform (and the
// passes over the frame) take a large part of a frame time on one core, smaller ones would only
// pay the hand-over.
int largeFrameThreads(int n);

// Shared plan for n real samples; null when FFTW cannot make one.
std::shared_ptr<const R2cPlan> r2cPlan(int n);

// Buffers with FFTW's alignment, kept per thread and grown on demand, so
// repeated frames of one size allocate nothing. Null when memory runs out.
// The real buffer is only needed for inputs that lack FFTW's alignment, so
// it is made only when asked for.
double *threadRealScratch(int n);            // n values
fftw_complex *threadSpectrumScratch(int n);  // n / 2 + 1 values

}  // namespace numkit
