// Per-channel values of one frame: DC, AC (RMS), peak frequency, SNR and the second spectrum
// value, through the signal-math library.
#pragma once

#include "qmb58core/frame.h"

// Processes every position whose channel has new samples (status 0 or 5). A failure of the
// estimate, the window, the spectrum or the peak search gives the channel status 6 and counts in
// *failures; a failure of the spectrum figures only zeroes SNR and the second value. Throws
// std::bad_alloc when the scratch buffers cannot be had.
Qmb58MultimeterData qmb58ProcessFrame(const Qmb58Frame &frame, int *failures);
