// Line fit, memory test and the instrument's own calibration procedures.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "internal.h"

namespace gs08 {

namespace {

// Largest code of the 24-bit voltmeter (2^24 − 1). meterMv maps it to the top of the range.
constexpr double METER_FULL_CODE = 16777215.0;
// Midpoint of the voltmeter code span, where meterMv gives 0 mV. The voltmeter and ammeter offsets
// below are chosen so that a zero reading lands here.
constexpr double METER_ZERO_CODE = 8388607.5;
constexpr double DIVIDER_ZERO_CODE = 8388607.0;  // the divider formula has always used this one
// Largest code of the 16-bit DACs. idealDacCode maps +full scale to it.
constexpr double DAC_FULL_CODE = 65535.0;
// Rate passed to both ADC setters by every calibration. It lies inside the 19..4000 those setters
// accept.
constexpr int STANDARD_RATE = 1920;

// Deviation limit passed to GS08UMeasurement, indexed by voltmeter range 0..4. The divider
// procedure (type 5) uses 15 instead.
constexpr double UADC_CAL_DEV[5] = {5, 5, 15, 25, 90};
// Half-span in mV of the slow DAC sweep for ranges 0..2. The set points run from −span to +span.
constexpr double SDAC_CAL_SPAN[3] = {2000, 2400, 250};
// Half-span in mV of the fast DAC sweep, indexed by fast DAC range 0..7. The next two tables give
// the voltmeter range and the deviation limit for the same fast DAC range.
constexpr double FDAC_CAL_SPAN[8] = {2200, 2200, 2000, 1000, 500, 250, 200, 100};
constexpr int FDAC_CAL_UADC_RANGE[8] = {1, 1, 1, 1, 2, 2, 2, 3};
constexpr double FDAC_CAL_DEV[8] = {30, 30, 30, 30, 80, 80, 80, 200};
// Slow DAC level in mV driven during the ammeter calibration, per ammeter range. The next table
// gives the voltmeter input for its second step.
constexpr double IADC_CAL_SDAC[8] = {155, 625, 155, 0, 0, 0, 0, 0};
constexpr int IADC_CAL_UADC_INPUT[8] = {5, 5, 6, 7, 7, 7, 7, 7};

// Progress format for the memory test. The percent is the share of requested words already
// checked.
constexpr const char* MEMORY_PROGRESS = "Тест памяти. Завершено %.1f%%";
constexpr const char* MEMORY_MISMATCH = "Ошибка. адрес : %4X записано : %4X считано : %4X";
constexpr const char* MEMORY_PASSED = "Тест пройден.";
constexpr const char* NO_PLUG_IN =
    "Ошибка!!! Сменный модуль отсутствует или не поддерживается библиотекой.";
constexpr const char* PLUG_IN_UNSUPPORTED =
    "Ошибка!!! Сменный модуль не поддерживается библиотекой.";

// Shared exit for bad arguments and for calibration arithmetic that gives no usable number. It
// sets the text ending in a dot and returns -1.
int failInput() {
    setMessage(text::BAD_INPUT_DOT);
    return -1;
}

bool isFinite(double v) { return std::isfinite(v); }

// Quotient with the divisor checked; false for a zero divisor or a non-finite result.
bool divide(double numerator, double denominator, double* out) {
    // A zero divisor is refused before dividing. On either failure *out keeps its previous value.
    if (denominator == 0.0) return false;
    const double q = numerator / denominator;
    // Catches overflow and NaN. For example, 1e300 / 1e-10 gives infinity and is refused.
    if (!isFinite(q)) return false;
    *out = q;
    return true;
}

// Conversion of a voltmeter code to millivolts on range r: m * kU + cU.
double meterMv(double code, int r) {
    // Linear map of codes 0..16777215 onto −F..+F, where F is the full scale of range r. Code 0
    // gives −F, 16777215 gives +F and 8388607.5 gives 0 mV.
    return code * (2.0 * _UADC_RANGE_FULL[r] / METER_FULL_CODE) - _UADC_RANGE_FULL[r];
}

// Ideal DAC code of a voltage for a DAC of full scale f: (v - cD) / kD.
double idealDacCode(double mv, double f) { return (mv + f) / (2.0 * f / DAC_FULL_CODE); }

// Fast DAC off, slow DAC off, ammeter mode 0 on range 0, plug-in settings zero, voltmeter rate.
void standardSettings(GS08Context* ctx, int uadcInput, int uadcRange) {
    // Range 8 switches the fast DAC off, so both codes become 32768 whatever the level arguments
    // are. Results of these setters are not checked.
    GS08SetFDACConfiguration(ctx, 20000, 0, 4, 8, 3, 32768.0, 32768.0, 0);
    // Range 3 switches the slow DAC off, which also forces its code to 32768.
    GS08SetSDACConfiguration(ctx, 3, 0.0, 1);
    GS08SetIADCConfiguration(ctx, 0, 0, STANDARD_RATE);
    const std::uint8_t zero[GS08_A_MODULE_SETTINGS_SIZE] = {};
    GS08SetAModuleConfiguration(ctx,
                                zero);  // a missing plug-in module only leaves its control cleared
    // The voltmeter is set last, with the caller's input and range. Its result is ignored, so
    // values the setter rejects leave the previous voltmeter settings in place.
    GS08SetUADCConfiguration(ctx, uadcInput, uadcRange, STANDARD_RATE);
}

// Room for the set points and readings of a DAC calibration; false when memory runs out.
bool allocatePoints(int count, std::vector<double>* x, std::vector<double>* y) {
    // resize can throw std::bad_alloc. It is turned into false so no exception crosses the C
    // interface.
    try {
        x->resize(static_cast<std::size_t>(count));
        y->resize(static_cast<std::size_t>(count));
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

// Used when the operator or progress callback answers nonzero. Unlike the memory test, the
// calibrations return -1 here rather than the callback's answer.
int abortAtPrompt(GS08ProgressCallback callback) {
    reportAbort(callback);
    return -1;
}

// One configuration write and one settled voltmeter reading.
bool configureAndMeasure(GS08Context* ctx, std::uint16_t mask, unsigned n, double limit, double* m,
                         GS08ProgressCallback callback) {
    // The whole configuration image goes out first, so the measurement sees every setting made
    // since the last write. A nonzero result from either call counts as failure, and the message
    // is whatever those calls left.
    if (GS08SetConfiguration(ctx, mask) != 0) return false;
    return GS08UMeasurement(ctx, m, n, limit, callback) == 0;
}

// Library-local pattern generator (xorshift32): the process-wide rand() state stays untouched.
class PatternGenerator {
public:
    // A zero state would stay zero forever under xorshift, so seed 0 is replaced by a fixed
    // nonzero constant.
    explicit PatternGenerator(std::uint32_t seed) : state_(seed ? seed : 0x9E3779B9u) {}
    std::uint16_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        // Returns bits 8..23 of the state.
        return static_cast<std::uint16_t>(state_ >> 8);
    }

private:
    std::uint32_t state_;
};

// Fits x -> y and turns the line into the correction gain and offset of a DAC
// (gain = 1 / slope, offset = -intercept / slope), with residuals measured minus fitted.
bool fitDac(const std::vector<double>& x, const std::vector<double>& y, double* residuals,
            double* gain, double* offset) {
    // GS08LinFit rejects n < 2 and set points that are all equal, so fitDac fails on those too.
    const int n = static_cast<int>(x.size());
    std::vector<double> fitted(x.size());
    double slope = 0, intercept = 0;
    if (GS08LinFit(x.data(), y.data(), n, fitted.data(), &slope, &intercept, nullptr) != 0)
        return false;
    double g = 0, o = 0;
    // Both quotients must succeed before anything is written. For example, a fit y = 2x + 10 gives
    // gain 0.5 and offset −5, so a wanted ideal code y maps back to the raw code 0.5y − 5.
    if (!divide(1.0, slope, &g) || !divide(-intercept, slope, &o)) return false;
    // Residuals are optional. When given, the array must hold n values.
    if (residuals)
        for (int k = 0; k < n; ++k) residuals[k] = y[k] - fitted[k];
    *gain = g;
    *offset = o;
    return true;
}

}  // namespace

}  // namespace gs08

using namespace gs08;

extern "C" {

// Ordinary least squares from the means of x, y, x², y² and xy. fitted and residualVariance are
// optional, and a nonfinite quotient makes it return -1 with no output written.
GS08API_EXPORT int GS08LinFit(const double* x, const double* y, int n, double* fitted,
                              double* slope, double* intercept, double* residualVariance) {
    if (!x || !y || !slope || !intercept || n < 2) return -1;
    // Equal abscissae give no line; rounding could leave a tiny nonzero divisor, so test them.
    bool spread = false;
    // Stops at the first x that differs from x[0].
    for (int k = 1; k < n && !spread; ++k) spread = x[k] != x[0];
    if (!spread) return -1;
    double mx = 0, my = 0, mxx = 0, myy = 0, mxy = 0;
    for (int k = 0; k < n; ++k) {
        mx += x[k];
        my += y[k];
        mxx += x[k] * x[k];
        myy += y[k] * y[k];
        mxy += x[k] * y[k];
    }
    mx /= n;
    my /= n;
    mxx /= n;
    myy /= n;
    mxy /= n;
    // d is the variance of x. After the spread check it can only be zero through rounding, which
    // divide still catches.
    const double d = mxx - mx * mx;
    double s = 0, c = 0;
    // The slope is covariance over variance, and the intercept (my·mxx − mx·mxy)/d equals my −
    // s·mx. Example: x = {0,1,2}, y = {1,3,5} give mx = 1, my = 3, mxx = 5/3, mxy = 13/3 and d =
    // 2/3, so s = 2 and c = 1.
    if (!divide(mxy - mx * my, d, &s) || !divide(my * mxx - mx * mxy, d, &c)) return -1;
    // Mean squared residual, computed as var(y) − s²·var(x). For the example above it is 8/3 −
    // 4·2/3 = 0.
    const double variance = (myy - my * my) - s * s * d;
    if (!isFinite(variance)) return -1;
    if (fitted)
        for (int k = 0; k < n; ++k) fitted[k] = s * x[k] + c;  // may overwrite y: the sums are done
    *slope = s;
    *intercept = c;
    if (residualVariance) *residualVariance = variance;
    return 0;
}

// Writes pseudo-random words over count words from address, in chunks of at most BLOCK_WORDS, then
// reads each chunk back and compares. With restore set, each chunk's original words are read first
// and written back afterwards. Returns 0 when every word matched, -1 on the first failure, or the
// callback's nonzero progress answer.
GS08API_EXPORT int GS08TestMemory(GS08Context* ctx, uint32_t address, int count, int restore,
                                  GS08ProgressCallback callback) {
    // count 0 passes: the loop is skipped, the passed text is set and 0 is returned.
    if (!ctx || count < 0) {
        setMessage(text::BAD_INPUT);
        return -1;
    }
    // Clock ticks are folded to 32 bits and mixed with the address, so runs differ in the pattern
    // they write.
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    PatternGenerator generator(static_cast<std::uint32_t>(now) ^
                               static_cast<std::uint32_t>(now >> 32) ^ address);
    progress(callback, MEMORY_PROGRESS, 0.0);

    const std::uint32_t total = static_cast<std::uint32_t>(count);
    std::uint32_t remaining = total;
    // Addresses are 24-bit, and higher bits are dropped.
    address &= ADDRESS_MASK;
    std::uint16_t saved[BLOCK_WORDS], pattern[BLOCK_WORDS], readBack[BLOCK_WORDS];
    while (remaining > 0) {
        const std::uint32_t chunk = remaining < BLOCK_WORDS ? remaining : BLOCK_WORDS;
        // The save happens before any write, so a failed read stops the test with that chunk
        // untouched.
        if (restore && readRandom(ctx, address, chunk, saved, nullptr) != 0) break;
        for (std::uint32_t k = 0; k < chunk; ++k) pattern[k] = generator.next();

        // Protected ranges are write-enabled first. The block helpers get no callback, so progress
        // is reported only once per chunk, below.
        bool ok = writeRandom(ctx, address, chunk, pattern, nullptr, true) == 0 &&
                  readRandom(ctx, address, chunk, readBack, nullptr) == 0;
        if (ok) {
            for (std::uint32_t k = 0; k < chunk; ++k) {
                // Only the first mismatching word of a chunk is reported, with its wrapped address
                // and the written and read values.
                if (pattern[k] != readBack[k]) {
                    formatMessage(
                        MEMORY_MISMATCH, static_cast<unsigned>((address + k) & ADDRESS_MASK),
                        static_cast<unsigned>(pattern[k]), static_cast<unsigned>(readBack[k]));
                    ok = false;
                    break;
                }
            }
        }
        if (restore) {
            // The original words go back on every way out; the failure keeps its own text.
            const char* outcome = message();
            const bool restored = writeRandom(ctx, address, chunk, saved, nullptr, true) == 0;
            if (!ok) setMessage(outcome);
            if (!restored) ok = false;
        }
        if (!ok) break;

        // Wraps past the top of the 24-bit space back to 0.
        address = (address + chunk) & ADDRESS_MASK;
        remaining -= chunk;
        // Percent of words done. For example, count 300 with 100 words left reports 66.7%.
        const int answer = progress(callback, MEMORY_PROGRESS,
                                    100.0 * (1.0 - static_cast<double>(remaining) / total));
        // A nonzero answer stops the test with the current chunk already restored, and that answer
        // is returned instead of -1.
        if (answer != 0) {
            reportAbort(callback);
            return answer;
        }
    }
    if (remaining == 0) setMessage(MEMORY_PASSED);
    // The callback receives the final message on success and on failure alike.
    if (callback && message()) (void)callback(message());
    return remaining == 0 ? 0 : -1;
}

// Runs one of six voltmeter procedures. Types 0–2 only recompute the offset of the range, types 3
// and 4 also set gains, and type 5 computes dividerRatio. Each procedure takes one or two settled
// readings after operator prompts and updates a working copy of the coefficients.
GS08API_EXPORT int GS08CalibrateUADCModule(GS08Context* ctx, int range, int type, double value,
                                           GS08ProgressCallback callback) {
    // Type 3 accepts only ranges 0 and 1, and type 4 only range 0. Type 5 measures on range 1
    // whatever range is passed.
    if (!ctx || type < 0 || type > 5 || range < 0 || range > 4 || (type == 3 && range > 1) ||
        (type == 4 && range != 0))
        return failInput();
    if (type == 2) {  // the plug-in module must be there before the operator is asked anything
        if (ctx->config.BID != 1) {
            setMessage(NO_PLUG_IN);
            return -1;
        }
        // MID 1..3 are accepted here, while the plug-in setter also takes 4.
        if (ctx->config.MID < 1 || ctx->config.MID > 3) {
            setMessage(PLUG_IN_UNSUPPORTED);
            return -1;
        }
    }
    // With no correction bits set, the readings below are raw voltmeter codes.
    ctx->calibFlags = 0;
    // Prompt and result texts count ranges from 1.
    const int shown = range + 1;
    char first[512] = {};
    char second[512] = {};
    // Range named in the final message. Type 5 reports range 1 (shown as 2).
    int rangeInUse = range;
    switch (type) {
    case 0:
        standardSettings(ctx, 10, range);
        std::snprintf(first, sizeof first, "Калибровка внутреннего нуля(диапазон %i)", shown);
        break;
    case 1:
        standardSettings(ctx, 0, range);
        std::snprintf(
            first, sizeof first,
            "!Калибровка нуля на клеммах(диапазон %i).\nЗамкните клеммы вольтметра U и U#!!!",
            shown);
        break;
    case 2: {
        standardSettings(ctx, 9, range);
        // Settings {0, 3, 0} put 3 << 5 = 0x60 into control byte 14 through
        // GS08SetAModuleConfiguration.
        const std::uint8_t plugIn[GS08_A_MODULE_SETTINGS_SIZE] = {0, 3, 0};
        GS08SetAModuleConfiguration(ctx, plugIn);
        std::snprintf(first, sizeof first, "Калибровка нуля на внешнем модуле(диапазон %i)", shown);
        break;
    }
    case 3:
        standardSettings(ctx, 10, range);
        std::snprintf(first, sizeof first,
                      "(1/2)Калибровка масштаба внутренними средствами(диапазон %i)", shown);
        std::snprintf(second, sizeof second,
                      "(2/2)Калибровка масштаба внутренними средствами(диапазон %i).", shown);
        break;
    case 4:
        // Range 0 is forced here, and validation already allows type 4 only with range 0.
        standardSettings(ctx, 0, 0);
        // An operator prompt like the others: it starts with "!" so a bench tool stops for it.
        std::snprintf(first, sizeof first,
                      "!(1/2)Калибровка масштаба на клеммах(диапазон %i).\nЗамкните клеммы "
                      "вольттметра U и U#!!!",
                      shown);
        std::snprintf(second, sizeof second,
                      "!(2/2)Калибровка масштаба на клеммах(диапазон %i).\nПодайте сигнал на входы "
                      "вольтметра U и U#",
                      shown);
        break;
    default:  // 5: the external divider, measured on range 1 with the slow DAC at 2000 mV
        standardSettings(ctx, 0, 1);
        // The voltmeter is corrected but the slow DAC is raw, so 2000 mV is converted without the
        // slow DAC coefficients.
        ctx->calibFlags = 0x01;
        GS08SetSDACConfiguration(ctx, 1, 2000.0, 1);
        rangeInUse = 1;
        std::snprintf(first, sizeof first, "%s",
                      "!(1/2)Калибровка коэффициента деления внешнего делителя.\nСоедените выход "
                      "делителя со входом "
                      "вольтметра U.\nПодключите выход U медленного ЦАП ко входу вольтметра U,\nа "
                      "0 медленного ЦАП "
                      "ко входу вольтметра U#.");
        std::snprintf(second, sizeof second, "%s",
                      "!(2/2)Калибровка коэффициента деления внешнего делителя.\nСоедините выход "
                      "делителя со входом "
                      "вольтметра U.\nПодключите выход U медленного ЦАП ко входу делителя,\nа 0 "
                      "медленного ЦАП ко "
                      "входу вольтметра U#.");
        break;
    }
    // Without a callback the prompts are skipped and measuring starts at once. A nonzero answer
    // aborts before anything is measured.
    if (callback && callback(first) != 0) return abortAtPrompt(callback);

    const double limit = type == 5 ? 15.0 : UADC_CAL_DEV[range];
    double m1 = 0, m2 = 0;
    // m1, taken after the first prompt, enters every formula below.
    if (!configureAndMeasure(ctx, 0, 32, limit, &m1, callback)) return -1;
    if (type >= 3) {
        // Type 3 switches the voltmeter to input 11 for its second reading. Types 4 and 5 keep
        // their settings and take the second reading after the second prompt.
        if (type == 3) GS08SetUADCConfiguration(ctx, 11, range, STANDARD_RATE);
        if (callback && callback(second) != 0) return abortAtPrompt(callback);
        // For type 3 on range 1 no second reading is taken: m2 is set to the full code.
        if (type == 3 && range == 1)
            m2 = METER_FULL_CODE;
        else if (!configureAndMeasure(ctx, 0, 32, limit, &m2, callback))
            return -1;
    }

    GS08Coeffs c = ctx->coeffs;  // applied only when every quotient is sound
    bool ok = true;
    // Range 0 scale: gain[0] is −F1·16777215/2/F0 divided by (m2 − m1), with F0 and F1 the full
    // scales of ranges 0 and 1. Equal readings fail the division.
    if ((type == 3 || type == 4) && range == 0) {
        ok = divide(-_UADC_RANGE_FULL[1] * METER_FULL_CODE * 0.5 / _UADC_RANGE_FULL[0], m2 - m1,
                    &c.uadcGain[0]);
    } else if (type == 3) {
        double g = 0;
        ok = divide(value * METER_FULL_CODE * 0.5 / _UADC_RANGE_FULL[1], m2 - m1, &g);
        for (int r = 0; r < 5; ++r) {
            c.uadcGain[r] = g;
            c.uadcOffset[r] = 0.0;
        }
    }
    if (ok && type <= 4) {
        // The offset is chosen so that the first reading maps to the zero code: gain·m1 + offset =
        // 8388607.5. For example, gain 1 and m1 = 8388700 give offset −92.5.
        c.uadcOffset[range] = METER_ZERO_CODE - c.uadcGain[range] * m1;
        ok = isFinite(c.uadcOffset[range]);
    }
    if (ok && type == 5)
        ok = divide(m1 - DIVIDER_ZERO_CODE, m2 - DIVIDER_ZERO_CODE, &c.dividerRatio);
    // On failure ctx->coeffs is unchanged, while calibFlags and the configuration keep the
    // calibration settings, as on every other path.
    if (!ok) return failInput();
    ctx->coeffs = c;
    formatMessage("Калибровка вольтметра завершена(диапазон %i).", rangeInUse + 1);
    return 0;
}

// Sweeps the slow DAC over count evenly spaced levels on one range and reads each through the
// corrected voltmeter on range 1. It then fits the raw code against the ideal code of the measured
// voltage. output selects voltmeter input 3 or 4 and which coefficient pair is stored.
GS08API_EXPORT int GS08CalibrateSDACModule(GS08Context* ctx, int range, int output, int count,
                                           double* residuals, GS08ProgressCallback callback) {
    if (!ctx || range < 0 || range > 2 || output < 0 || output > 1 || count < 2 || count > 256)
        return failInput();
    std::vector<double> x, y;
    if (!allocatePoints(count, &x, &y)) return failInput();
    ctx->calibFlags = 0x01;  // voltmeter corrected, slow DAC raw
    standardSettings(ctx, output + 3, 1);

    // Example: range 0 with count 5 gives span 2000 and step 1000, so the levels are −2000, −1000,
    // 0, 1000 and 2000 mV.
    const double span = SDAC_CAL_SPAN[range];
    const double step = 2.0 * span / (count - 1);
    for (int k = 0; k < count; ++k) {
        // Reported before each point, so count 5 shows 0, 20, 40, 60 and 80%.
        if (progress(callback, "Калибровка медленного ЦАП (диапазон %i). Завершено %.2f%%",
                     range + 1, k * 100.0 / count) != 0)
            return abortAtPrompt(callback);
        double m = 0;
        // The slow DAC correction bit is clear, so the level in mV turns into an uncorrected code.
        GS08SetSDACConfiguration(ctx, range, k * step - span, 1);
        if (!configureAndMeasure(ctx, CFG_MASK_METER, 12, 10.0, &m, callback)) return -1;
        // The fit uses the code the setter actually stored, after clamping and rounding, not the
        // requested level.
        x[k] = ctx->config.sdacCode;
        // The code a perfect DAC of this range would need to produce the measured millivolts.
        y[k] = idealDacCode(meterMv(m, 1), _SDAC_RANGE[range]);
    }
    double gain = 0, offset = 0;
    // Coefficients change only after a successful fit, so a failed fit leaves both pairs as they
    // were.
    if (!fitDac(x, y, residuals, &gain, &offset)) return failInput();
    if (output == 0) {
        ctx->coeffs.sdacGain[range] = gain;
        ctx->coeffs.sdacOffset[range] = offset;
    } else {
        ctx->coeffs.sdacGain2[range] = gain;
        ctx->coeffs.sdacOffset2[range] = offset;
    }
    formatMessage("Калибровка медленного ЦАП завершена(диапазон %i).", range + 1);
    return 0;
}

// The same sweep for the fast DAC. set is passed as the filter, and filter 0 selects coefficient
// set 0 while filter 1 selects set 1, so the conversions and the stored fit use the same set.
GS08API_EXPORT int GS08CalibrateFDACModule(GS08Context* ctx, int range, int set, int count,
                                           double* residuals, GS08ProgressCallback callback) {
    if (!ctx || range < 0 || range > 7 || set < 0 || set > 1 || count < 2 || count > 256)
        return failInput();
    progress(callback, "Автокалибровка быстрого ЦАП (диапазон %i). Завершено 0%%", range + 1);
    std::vector<double> x, y;
    if (!allocatePoints(count, &x, &y)) return failInput();
    // Fast DAC correction bit 0x08 is clear, so levels map to raw codes.
    ctx->calibFlags = 0x01;
    // The voltmeter range and deviation limit come from the per-range tables.
    const int meterRange = FDAC_CAL_UADC_RANGE[range];
    standardSettings(ctx, 2, meterRange);

    const double span = FDAC_CAL_SPAN[range];
    const double step = 2.0 * span / (count - 1);
    for (int k = 0; k < count; ++k) {
        const double level = k * step - span;
        double m = 0;
        // Both channels get the same level, but only channel A's code enters the fit.
        GS08SetFDACConfiguration(ctx, 20000, 0, 0, range, set, level, level, 1);
        if (!configureAndMeasure(ctx, 0x2C00, 16, FDAC_CAL_DEV[range], &m, callback)) return -1;
        x[k] = ctx->config.fdacCodeA;
        y[k] = idealDacCode(meterMv(m, meterRange), _FDAC_RANGE[range]);
        // Reported after each point, so the last report is 100%.
        if (progress(callback, "Автокалибровка быстрого  ЦАП (диапазон %i). Завершено %.2f%%",
                     range + 1, (k + 1) * 100.0 / count) != 0)
            return abortAtPrompt(callback);
    }
    double gain = 0, offset = 0;
    if (!fitDac(x, y, residuals, &gain, &offset)) return failInput();
    ctx->coeffs.fdac[set].gain[range] = gain;
    ctx->coeffs.fdac[set].offset[range] = offset;
    formatMessage("Калибровка быстрого ЦАП завершена(диапазон %i).", range + 1);
    return 0;
}

// Calibrates one ammeter range with three measurements. The first is a voltmeter zero on range 1,
// the second an ammeter reading in mode 0, and the third a simultaneous voltage and current
// reading in mode 3. The gain comes from the measured voltage over the range's shunt value.
GS08API_EXPORT int GS08CalibrateIADCModule(GS08Context* ctx, int range,
                                           GS08ProgressCallback callback) {
    if (!ctx || range < 0 || range > 7) return failInput();
    progress(callback, "Автокалибровка амперметра (диапазон %i). Завершено 0%%", range + 1);

    // Only the slow DAC correction is on, so the table level goes through its coefficients while
    // the first voltmeter reading stays raw.
    ctx->calibFlags = 0x04;  // slow DAC corrected
    standardSettings(ctx, 8, 1);
    GS08SetSDACConfiguration(ctx, 1, IADC_CAL_SDAC[range], 1);
    GS08SetIADCConfiguration(ctx, 0, range, STANDARD_RATE);

    // The voltmeter's range-1 offset is corrected first because the current step measures
    // with it; it goes back to the old value if the calibration does not complete.
    const double oldOffset = ctx->coeffs.uadcOffset[1];
    // Every failure after this point goes through fail, which puts the range-1 voltmeter offset
    // back. The new offset stays only on success.
    auto fail = [&](int result) {
        ctx->coeffs.uadcOffset[1] = oldOffset;
        return result;
    };
    double mU0 = 0;
    if (!configureAndMeasure(ctx, 0, 16, 20.0, &mU0, callback)) return fail(-1);
    // Same zero rule as the voltmeter calibration: gain·mU0 + offset = 8388607.5.
    const double newOffset = METER_ZERO_CODE - ctx->coeffs.uadcGain[1] * mU0;
    if (!isFinite(newOffset)) return fail(failInput());
    ctx->coeffs.uadcOffset[1] = newOffset;

    // Voltmeter and slow DAC corrections are both on now, so later voltmeter readings use the
    // offset just stored.
    ctx->calibFlags = 0x05;
    GS08SetUADCConfiguration(ctx, IADC_CAL_UADC_INPUT[range], 1, STANDARD_RATE);
    double mI0 = 0;
    // mI0 is the mode-0 ammeter reading, used as the zero-current code.
    if (GS08SetConfiguration(ctx, 0) != 0 || GS08IMeasurement(ctx, &mI0, 16, 20.0, callback) != 0)
        return fail(-1);

    GS08SetIADCConfiguration(ctx, 3, range, STANDARD_RATE);
    double mU = 0, mI = 0;
    if (GS08SetConfiguration(ctx, 0) != 0 ||
        GS08UIMeasurement(ctx, &mU, &mI, 16, 16, 20.0, 20.0, callback) != 0)
        return fail(-1);

    // Code-to-mV lines of voltmeter range 1 and of the ammeter range, in the same form as meterMv.
    const double kU = 2.0 * _UADC_RANGE_FULL[1] / METER_FULL_CODE;
    const double cU = -_UADC_RANGE_FULL[1];
    const double kI = 2.0 * _IADC_RANGE_FULL[range] / METER_FULL_CODE;
    const double cI = -_IADC_RANGE_FULL[range];
    double perCode = 0, gain = 0;
    // perCode is the measured voltage in mV divided by the ammeter code rise above mI0. Dividing
    // it by kI and the shunt value gives the gain. Equal mI and mI0, or a zero shunt value, fail.
    if (!divide(mU * kU + cU, mI - mI0, &perCode) ||
        !divide(perCode / kI, _IADC_SHUNT[range], &gain))
        return fail(failInput());
    // Chosen so that mI0 maps to midscale: gain·mI0 + offset = −cI/kI = 8388607.5.
    const double offset = -(cI / kI + gain * mI0);
    if (!isFinite(offset)) return fail(failInput());
    ctx->coeffs.iadcGain[range] = gain;
    ctx->coeffs.iadcOffset[range] = offset;
    formatMessage("Калибровка амперметра завершена(диапазон %i).", range + 1);
    return 0;
}

}  // extern "C"
