/*
 * Splits interleaved samples (sets of n values) into one series per channel, estimates each DC
 * level with numkit_acdc_estimation and converts volts to mV. Samples beyond the last whole set
 * are ignored. Results go to a local array first, so out_mV is untouched on any error.
 */
#include "qmb229metrology/channel_values.h"

#include <cstddef>
#include <vector>

#include "numkit.h"

int ChannelDcValues(const double* volts, int count, int n, double out_mV[8]) {
    if (n < 1 || n > 8 || count < n) return -1;
    int sets = count / n;
    std::vector<double> channel(std::size_t(sets), 0.0);
    double result[8] = {};
    for (int i = 0; i < n; ++i) {
        for (int k = 0; k < sets; ++k) channel[std::size_t(k)] = volts[k * n + i];
        double dc = 0.0;
        int rc = numkit_acdc_estimation(channel.data(), sets, &dc, nullptr);
        if (rc < 0) return rc;
        result[i] = 1000.0 * dc;
    }
    for (int i = 0; i < n; ++i) out_mV[i] = result[i];
    return 0;
}
