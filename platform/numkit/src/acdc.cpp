#include "numkit.h"
#include "reduce.h"

#include <algorithm>
#include <cmath>

namespace {

// Samples per block of the RMS pass: 16 KiB, so the block's second read comes from L1.
constexpr std::size_t kBlockSamples = 2048;

}  // namespace

extern "C" int numkit_acdc_estimation(const double *x, int n, double *dc, double *ac) {
    if (!x) return NUMKIT_ERR_NULL_ARG;
    if (n < 2) return NUMKIT_ERR_SIZE;

    const std::size_t count = static_cast<std::size_t>(n);
    double sum = 0.0, squares = 0.0;
    if (!ac) {
        sum = numkit::sumOf(x, count);
    } else {
        // Two passes about the mean (no cancellation for large offsets), made block by block so
        // the frame is read from memory once: each block's squares are taken about its own mean
        // and the blocks are merged exactly (the sum of squares about the common mean grows by
        // the blocks' mean difference squared, weighted by their sizes).
        std::size_t seen = 0;
        for (std::size_t start = 0; start < count; start += kBlockSamples) {
            const std::size_t len = std::min(kBlockSamples, count - start);
            const double *b = x + start;
            const double blockSum = numkit::sumOf(b, len);
            const double blockMean = blockSum / static_cast<double>(len);
            const double blockSquares = numkit::laneSum(len, [b, blockMean](std::size_t i) {
                const double d = b[i] - blockMean;
                return d * d;
            });
            if (seen == 0) {
                squares = blockSquares;
            } else {
                const double delta = blockMean - sum / static_cast<double>(seen);
                const double weight = static_cast<double>(seen) * static_cast<double>(len) /
                                      static_cast<double>(seen + len);
                squares += blockSquares + delta * delta * weight;
            }
            sum += blockSum;
            seen += len;
        }
    }
    const double mean = sum / n;
    // A NaN or infinity anywhere (or an overflow of the sum) ends up here.
    if (!std::isfinite(mean)) return NUMKIT_ERR_NONFINITE;

    double rms = 0.0;
    if (ac) {
        rms = std::sqrt(squares / n);
        if (!std::isfinite(rms)) return NUMKIT_ERR_NONFINITE;
    }
    if (dc) *dc = mean;
    if (ac) *ac = rms;
    return NUMKIT_OK;
}
