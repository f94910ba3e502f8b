// Settled voltmeter and ammeter readings from the stream of data records, and code conversions.
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <vector>

#include "internal.h"

namespace gs08 {

namespace {

// The largest value a 24-bit code can take (2^24 - 1), the top of the scale used by the
// conversions to units below.
constexpr double METER_FULL_CODE = 16777215.0;
constexpr unsigned WARM_UP_SAMPLES = 8;  // the first samples never count alone
constexpr unsigned POLL_LIMIT = 1024;    // give up after the poll that exceeds it, the 1026th
// No more samples than polls can ever arrive, so a longer window never fills further.
constexpr unsigned MAX_WINDOW = POLL_LIMIT + 2;

// Each progress text takes the mean, deviation and limit of one meter as %.2f; the combined text
// takes the voltmeter's three first, then the ammeter's.
constexpr const char* U_PROGRESS = "Измерение напряжения. Mu=%.2f Du=%.2f (%.2f)";
constexpr const char* I_PROGRESS = "Измерение тока. Mi=%.2f Di=%.2f (%.2f)";
constexpr const char* UI_PROGRESS =
    "Измерение напяжения и тока. Mu=%.2f Du=%.2f (%.2f)    Mi=%.2f Di=%.2f (%.2f) ";
// Takes both limits, including the 0.0 that a single-meter call passes for the meter it did not
// request.
constexpr const char* ACCURACY_FAILED =
    "Измерение не может быть произведено с заданной точностью  Du=%.2f  Di=%.2f";

// Voltmeter range codes 5..10 alias the ranges 0..4 (5 counts as 0, 6..10 as 0..4).
int voltmeterRange(int code) {
    // Example: code 8 is not in 0..4 or 5, so it maps to 8 - 6 = 2; anything outside 0..10 gives
    // -1, which callers turn into NaN or BAD_INPUT.
    if (code >= 0 && code <= 4) return code;
    if (code == 5) return 0;
    if (code >= 6 && code <= 10) return code - 6;
    return -1;
}

// Ammeter codes map to themselves; any code outside 0..7 gives -1.
int ammeterRange(int code) { return code >= 0 && code <= 7 ? code : -1; }

// Newest-n window of one meter.
struct Window {
    // False makes done() true at once, so an unrequested meter never keeps the loop running.
    bool requested = false;
    unsigned n = 0;
    // Largest deviation accepted, in the same code units as the samples.
    double limit = 0;
    // Sized min(n, MAX_WINDOW) by the caller before the first add.
    std::vector<std::uint32_t> ring;
    // Counts every sample ever added, so it can exceed the ring's size.
    unsigned samples = 0;
    // Counter of the data record whose code was last added; starts at 0.
    std::uint32_t lastCounter = 0;
    double mean = 0, deviation = 0;

    void add(std::uint32_t code) {
        // The oldest entry is overwritten once the ring is full: with 3 slots, the fifth sample
        // goes to index 4 % 3 = 1.
        ring[samples % ring.size()] = code;
        ++samples;
        // Until the ring fills, only the entries written so far count, so early means are not
        // pulled toward the zero-filled slots.
        const unsigned used = samples < ring.size() ? samples : static_cast<unsigned>(ring.size());
        double sum = 0;
        for (unsigned k = 0; k < used; ++k) sum += ring[k];
        mean = sum / used;
        double squares = 0;
        for (unsigned k = 0; k < used; ++k) squares += (ring[k] - mean) * (ring[k] - mean);
        // Mean and population deviation (divided by used, not used - 1) are recomputed over the
        // whole window on every add.
        deviation = std::sqrt(squares / used);
    }
    // Written so that n + 8 cannot wrap for the largest n.
    bool done() const {
        // Example: n = 10 needs at least 18 samples, then waits until the deviation of the newest
        // 10 is within the limit.
        return !requested || (samples >= n && samples - n >= WARM_UP_SAMPLES && deviation <= limit);
    }
};

}  // namespace

}  // namespace gs08

using namespace gs08;

extern "C" {

GS08API_EXPORT int GS08UIMeasurement(GS08Context* ctx, double* uResult, double* iResult,
                                     unsigned nU, unsigned nI, double maxDevU, double maxDevI,
                                     GS08ProgressCallback callback) {
    // A requested meter (non-null result pointer) with a window of 0 is refused; an unrequested
    // one may pass 0.
    if (!ctx || (uResult && nU == 0) || (iResult && nI == 0)) {
        setMessage(text::BAD_INPUT);
        return -1;
    }
    // A correction by a range that does not exist is refused before the instrument is touched.
    const int uRange = voltmeterRange(ctx->config.uadcRange);
    const int iRange = ammeterRange(ctx->config.iadcRange);
    // A meter without calibration needs no valid range, as its range is used only to index the
    // coefficients.
    if ((uResult && (ctx->calibFlags & 0x01) && uRange < 0) ||
        (iResult && (ctx->calibFlags & 0x02) && iRange < 0)) {
        setMessage(text::BAD_INPUT);
        return -1;
    }

    Window u, i;
    u.requested = uResult != nullptr;
    i.requested = iResult != nullptr;
    u.n = nU;
    i.n = nI;
    u.limit = maxDevU;
    i.limit = maxDevI;
    try {
        // resize may throw std::bad_alloc, caught below so no exception crosses the C interface.
        if (u.requested) u.ring.resize(nU < MAX_WINDOW ? nU : MAX_WINDOW);
        if (i.requested) i.ring.resize(nI < MAX_WINDOW ? nI : MAX_WINDOW);
    } catch (const std::bad_alloc&) {
        setMessage(text::NO_MEMORY);
        return -1;
    }

    int result = 0;
    unsigned polls = 0;
    while (result == 0) {
        // Checked before each poll, so once both windows are done no further exchange is made.
        if (u.done() && i.done()) break;
        // The exchange already set the message; the loop ends with -1 and no result is written.
        if (GS08GetData(ctx, nullptr) != 0) {
            result = -1;
            break;
        }
        const std::uint32_t uCounter = ctx->data.uCounter, iCounter = ctx->data.iCounter;
        // A new sample exists only when a record counter changed; reading the same record twice
        // adds nothing but still counts as a poll.
        if (uCounter != u.lastCounter || iCounter != i.lastCounter) {
            if (u.requested && uCounter != u.lastCounter) {
                u.lastCounter = uCounter;
                u.add(ctx->data.uCode);
            }
            if (i.requested && iCounter != i.lastCounter) {
                i.lastCounter = iCounter;
                i.add(ctx->data.iCode);
            }
            if (callback) {
                if (u.requested && i.requested)
                    result = progress(callback, UI_PROGRESS, u.mean, u.deviation, u.limit, i.mean,
                                      i.deviation, i.limit);
                else if (u.requested)
                    result = progress(callback, U_PROGRESS, u.mean, u.deviation, u.limit);
                else
                    result = progress(callback, I_PROGRESS, i.mean, i.deviation, i.limit);
                // The callback's nonzero answer stays in result and is what the caller gets back.
                if (result != 0) reportAbort(callback);
            }
        }
        // polls is compared before it is incremented, so the check first succeeds on the 1026th
        // poll, when polls was 1025; an abort on this same poll keeps its own message.
        if (polls++ > POLL_LIMIT && result == 0) {
            // The accuracy text is the outcome: it stays the last message, not the poll's.
            const char* text = formatMessage(ACCURACY_FAILED, maxDevU, maxDevI);
            if (callback) (void)callback(text);
            result = -1;
        }
    }
    // Results are written only on success; on any failure the caller's variables stay untouched.
    if (result == 0) {
        if (uResult) {
            *uResult = (ctx->calibFlags & 0x01)
                           ? u.mean * ctx->coeffs.uadcGain[uRange] + ctx->coeffs.uadcOffset[uRange]
                           : u.mean;
        }
        if (iResult) {
            *iResult = (ctx->calibFlags & 0x02)
                           ? i.mean * ctx->coeffs.iadcGain[iRange] + ctx->coeffs.iadcOffset[iRange]
                           : i.mean;
        }
    }
    return result;
}

GS08API_EXPORT int GS08UMeasurement(GS08Context* ctx, double* uResult, unsigned nU, double maxDevU,
                                    GS08ProgressCallback callback) {
    // The null ammeter pointer leaves its window unrequested, so its 0 size and 0.0 limit are
    // never checked.
    return GS08UIMeasurement(ctx, uResult, nullptr, nU, 0, maxDevU, 0.0, callback);
}

GS08API_EXPORT int GS08IMeasurement(GS08Context* ctx, double* iResult, unsigned nI, double maxDevI,
                                    GS08ProgressCallback callback) {
    return GS08UIMeasurement(ctx, nullptr, iResult, 0, nI, 0.0, maxDevI, callback);
}

// With units 1 the (corrected) code is mapped linearly onto the range: code 0 gives minus the
// range's full value, 16777215 gives plus it, the midpoint gives 0; any other units value returns
// the code as it is, corrected when calibrated.
GS08API_EXPORT double GS08UModuleValue(GS08Context* ctx, double code, int units) {
    if (!ctx) return std::numeric_limits<double>::quiet_NaN();
    const int r = voltmeterRange(ctx->config.uadcRange);
    if (r < 0) return std::numeric_limits<double>::quiet_NaN();
    double x = code;
    if (ctx->calibFlags & 0x01) x = code * ctx->coeffs.uadcGain[r] + ctx->coeffs.uadcOffset[r];
    if (units == 1) {
        x = (2.0 * x / METER_FULL_CODE - 1.0) * _UADC_RANGE_FULL[r];
        // Input 1 scales the result by the divider ratio.
        if (ctx->config.uadcInput == 1) x *= ctx->coeffs.dividerRatio;
    }
    return x;
}

GS08API_EXPORT double GS08GetUModuleValue(GS08Context* ctx, int units) {
    if (!ctx) return std::numeric_limits<double>::quiet_NaN();
    // Converts the voltmeter code of the last data record stored in the context.
    return GS08UModuleValue(ctx, ctx->data.uCode, units);
}

GS08API_EXPORT double GS08IModuleValue(GS08Context* ctx, double code, int units) {
    if (!ctx) return std::numeric_limits<double>::quiet_NaN();
    const int r = ammeterRange(ctx->config.iadcRange);
    if (r < 0) return std::numeric_limits<double>::quiet_NaN();
    double x = code;
    if (ctx->calibFlags & 0x02) x = code * ctx->coeffs.iadcGain[r] + ctx->coeffs.iadcOffset[r];
    // Same mapping as the voltmeter, without a divider.
    if (units == 1) x = (2.0 * x / METER_FULL_CODE - 1.0) * _IADC_RANGE_FULL[r];
    return x;
}

GS08API_EXPORT double GS08GetIModuleValue(GS08Context* ctx, int units) {
    if (!ctx) return std::numeric_limits<double>::quiet_NaN();
    // Converts the ammeter code of the last data record stored in the context.
    return GS08IModuleValue(ctx, ctx->data.iCode, units);
}

}  // extern "C"
