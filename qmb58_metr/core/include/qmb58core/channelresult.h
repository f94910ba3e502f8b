// One channel of a processed frame, and the statuses it can carry.
#pragma once

struct Qmb58ChannelResult {
    int status = 2;
    double dc = 0.0;         // V
    double ac = 0.0;         // V, RMS
    double frequency = 0.0;  // Hz
    double snr = 0.0;
    double spectrumValue = 0.0;  // the second spectrum value; shown nowhere
};

// Channel status codes as a frame carries them.
enum Qmb58ChannelStatus {
    QMB58_CH_NEW = 0,          // new samples in this frame
    QMB58_CH_NOTHING_NEW = 1,  // enabled, not measured in this frame
    QMB58_CH_DISABLED = 2,
    QMB58_CH_OVERLOAD = 5,  // new samples, at least one overloaded (24-bit format)
    QMB58_CH_FAILED = 6,    // processing failed
};
