// Calibrator control: the GS-08 on in the station's working configuration, off, and the
// calibrator routines for meter readings, source set-points, settling and sine generation.
#include "gs08_control.h"

#include "base/deadline.h"
#include "qmb229metr_state.h"

#include "station_timing.h"
#include "uirt/uirt.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

namespace {

GS08Context ClosedContext() {
    GS08Context ctx;
    GS08Init(&ctx);
    return ctx;
}

}  // namespace

// Closed (handle -1) from the start: the first connect sequence switches the GS-08 off before
// anything has opened it.
GS08Context GS08H = ClosedContext();
int PORT = 1;

const double PI = 3.141592653589793;
const double RangeKoeffFDAC[9] = {10000, 5000, 2000, 1000, 500, 250, 200, 100, 0};
const int FDAC_FEQUENCY_VALUES[10] = {20000000, 2000000, 200000, 20000, 2000,
                                      20000000, 2000000, 200000, 20000, 2000};

namespace {

// GS08Init forgets an open port; the station closes it first so no descriptor leaks.
std::atomic<bool> portOpen{false};
// The open port's descriptor, for the hang-up check from any thread (-1: none).
std::atomic<int> portFd{-1};

constexpr double DIVIDER_DEFAULT = 9.222;
constexpr int STABILIZE_WINDOW = 60;
constexpr long STABILIZE_TIMEOUT_MS = 20000;
constexpr int READING_RETRIES = 100;
constexpr uint16_t SDAC_MID_SCALE = 32768;  // 0 V on every source range

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// The store's gains and offsets are in code units: a code is corrected as gain × code + offset,
// as the instrument's own calibrations find them and the library applies them. The context is
// byte-packed: its coefficients are read straight through the record (a pointer or reference
// to one of its arrays would be misaligned).
#define GS08_CORRECTED(code, gain, offset, range)                              \
    ((range) >= 0 && (range) < static_cast<int>(sizeof(gain) / sizeof(double)) \
         ? (code) * (gain)[(range)] + (offset)[(range)]                        \
         : (code))

// Offset-binary 16-bit code of value on a full scale of ±halfScale, not yet rounded or clamped.
double RawCode16(double value, double halfScale) {
    return value * 65536.0 / (2.0 * halfScale) + 32768.0;
}

int ClampCode16(double code) { return static_cast<int>(std::clamp(code, 0.0, 65535.0)); }

int FdacLevelCode(const GS08Context &ctx, double mV, int range) {
    if (range < 0 || range > 8 || RangeKoeffFDAC[range] <= 0) return 32768;
    const double raw = RawCode16(mV, RangeKoeffFDAC[range]);
    return ClampCode16(raw * ctx.coeffs.fdac[0].gain[range] + ctx.coeffs.fdac[0].offset[range]);
}

// Sends the generator setup for a sine table already in the waveform memory: its clock,
// length and step, the range that fits ±amplitudeMv, the filter and both level codes.
int ConfigureFdacSinus(GS08Context *ctx, int clock, int points, int step, double amplitudeMv,
                       int filter, int oddRanges) {
    const int range = GetFDAC_Range(amplitudeMv, oddRanges);
    GS08Config &c = ctx->config;
    c.fdacClock = static_cast<uint8_t>(clock);
    c.fdacPoints = static_cast<uint16_t>(points);
    c.fdacStep = static_cast<uint16_t>(step);
    c.fdacRange = static_cast<uint8_t>(range);
    c.fdacFilter = static_cast<uint8_t>(filter);
    c.fdacCodeB = static_cast<uint16_t>(FdacLevelCode(*ctx, -amplitudeMv, range));
    c.fdacCodeA = static_cast<uint16_t>(FdacLevelCode(*ctx, amplitudeMv, range));
    return GS08SetConfiguration(ctx, CFG_MASK_GENERATOR);
}

}  // namespace

int SETONGS08(int input, int mode) {
    if (portOpen) {
        portFd = -1;
        GS08Close(&GS08H);
        portOpen = false;
    }
    GS08Init(&GS08H);
    int rc = GS08Open(&GS08H, PORT & 0xFF);
    if (rc != 0) return rc;
    portOpen = true;
    portFd = GS08H.handle;
    Delay(Timing.calibratorOpenSettleS);
    for (int (*step)(GS08Context *) :
         {GS08GetConfiguration, GS08ReadMModuleEEPROM, GS08ReadUModuleEEPROM, GS08ReadIModuleEEPROM,
          GS08ReadAModuleEEPROM, GS08ReadCoeffFromEEPROM}) {
        rc = step(&GS08H);
        if (rc != 0) return rc;
    }
    if (GS08H.coeffs.dividerRatio == 0.0 || GS08H.coeffs.dividerRatio == 10.0)
        GS08H.coeffs.dividerRatio = DIVIDER_DEFAULT;
    GS08ONLINE = 1;
    GS08Config &c = GS08H.config;
    c.fdacCodeB = 10000;
    c.fdacCodeA = 55536;
    c.fdacFilter = 0;
    c.uadcRange = 0;
    c.uadcInput = static_cast<uint8_t>(input);
    c.uadcRate = 3900;
    c.sdacRange = 0;
    // The ±10 V range with whatever code the instrument held could put volts on module
    // inputs rated for millivolts: start it at 0 V.
    c.sdacCode = SDAC_MID_SCALE;
    c.iadcRate = 2000;
    c.iadcRange = 7;
    c.iadcMode = static_cast<uint8_t>(mode);
    GS08H.calibFlags = 0;
    rc = GS08SetConfiguration(&GS08H, CFG_MASK_RUN);
    if (rc != 0) {
        GS08ONLINE = 0;
        return rc;
    }
    return 0;
}

bool CalibratorPortOpen() { return portOpen; }

bool CalibratorLinkHungUp() {
    const int fd = portFd;
    if (fd < 0) return false;
    // The serial layer ends every exchange on a hung-up line (end of file, EIO, POLLHUP,
    // POLLERR) with the same failure as any other; the line itself tells whether it is dead.
    pollfd line{fd, POLLIN, 0};
    if (::poll(&line, 1, 0) < 0) return false;
    return (line.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
}

int SETOFFGS08() {
    GS08ONLINE = 0;
    portFd = -1;
    portOpen = false;
    return GS08Close(&GS08H);
}

int GetUADC_ValI(GS08Context *ctx, double *mV) {
    static const double k[5] = {24400, 12200, 1250, 312.5, 78.125};
    int rc = GS08GetData(ctx, nullptr);
    const int range = ctx->config.uadcRange;
    const double scale = range < 5 ? k[range] : 0.0;
    const double code = GS08_CORRECTED(double(ctx->data.uCode), ctx->coeffs.uadcGain,
                                       ctx->coeffs.uadcOffset, range);
    *mV = code * scale / 16777216.0 - scale / 2.0;
    return rc;
}

int GetIADC_Val(GS08Context *ctx, double *value) {
    static const double k[8] = {1.56, 3.125, 6.25, 12.5, 25, 50, 100, 1250};
    int rc = GS08GetData(ctx, nullptr);
    const int range = ctx->config.iadcRange;
    const double scale = range < 8 ? k[range] : 0.0;
    const double code = GS08_CORRECTED(double(ctx->data.iCode), ctx->coeffs.iadcGain,
                                       ctx->coeffs.iadcOffset, range);
    *value = code * scale / 16777216.0 - scale / 2.0;
    return rc;
}

double SdacCorrectedCode(const GS08Context &ctx, int range, double mV) {
    static const double halfScale[3] = {10000, 4096, 250};
    if (range < 0 || range > 2) return SDAC_MID_SCALE;  // range 3: the output is off
    return GS08_CORRECTED(RawCode16(mV, halfScale[range]), ctx.coeffs.sdacGain,
                          ctx.coeffs.sdacOffset, range);
}

int SdacCodeFor(const GS08Context &ctx, int range, double mV) {
    return ClampCode16(SdacCorrectedCode(ctx, range, mV));
}

int SetSdacCorrected(GS08Context *ctx, int range, double mV) {
    // Rounded to the nearest code, as the library rounds a millivolt value of its own.
    return GS08SetSDACConfiguration(ctx, range, SdacCorrectedCode(*ctx, range, mV) + 0.5, 0);
}

double CorrectedMeterMv(GS08Context *ctx, double code) {
    const int range = ctx->config.uadcRange;
    return GS08UModuleValue(
        ctx, GS08_CORRECTED(code, ctx->coeffs.uadcGain, ctx->coeffs.uadcOffset, range), 1);
}

int SetSDAC_Value(GS08Context *ctx, double mV) {
    const long a = static_cast<long>(std::fabs(mV));
    const int range = a == 0 ? 3 : a <= 250 ? 2 : a <= 4096 ? 1 : 0;
    ctx->config.sdacRange = static_cast<uint8_t>(range);
    ctx->config.sdacCode = static_cast<uint16_t>(SdacCodeFor(*ctx, range, mV));
    int rc = GS08SetConfiguration(ctx, CFG_MASK_SOURCE);
    if (rc == 0) SleepMs(100);
    return rc;
}

int WaitUADCStabilization(GS08Context *ctx, double toleranceMv) {
    std::vector<double> window(STABILIZE_WINDOW, -100000.0);
    const auto deadline = base::Deadline::afterMs(STABILIZE_TIMEOUT_MS);
    while (!deadline.expired()) {
        double reading = 0.0;
        if (GetUADC_ValI(ctx, &reading) != 0) {
            SleepMs(1);
            continue;
        }
        bool settled = std::all_of(window.begin(), window.end(), [&](double w) {
            return std::fabs(std::trunc(reading - w)) <= toleranceMv;
        });
        if (settled) return 1;
        window.erase(window.begin());
        window.push_back(reading);
    }
    return 0;
}

int GetUADC_Val_Array(GS08Context *ctx, double *values, int count, int wait) {
    if (wait == 1) WaitUADCStabilization(ctx, 1.0);
    for (int i = 0; i < count; ++i) {
        int failures = 0;
        while (GetUADC_ValI(ctx, &values[i]) != 0) {
            if (++failures >= READING_RETRIES) return -1;
            SleepMs(1);
        }
    }
    return count;
}

int GetFDAC_Range(double amplitudeMv, int oddRanges) {
    const double a = std::trunc(std::fabs(amplitudeMv));
    if (!oddRanges) {
        for (int i = 7; i >= 0; --i)
            if (RangeKoeffFDAC[i] > a) return i;
        return 0;
    }
    for (int i = 7; i >= 1; i -= 2)
        if (RangeKoeffFDAC[i] > a) return i;
    return 1;
}

int SetFDAC_Sinus_LoadRAM(GS08Context *ctx, double *frequencyHz, double amplitudeMv, int filter,
                          int oddRanges) {
    const double f = *frequencyHz;
    if (!(f > 0.0)) return -1;
    int k = 4;
    for (int i = 0; i < 4; ++i)
        if (FDAC_FEQUENCY_VALUES[i] / f <= 20000.0) {
            k = i;
            break;
        }
    const double points = std::trunc(FDAC_FEQUENCY_VALUES[k] / f);
    // The waveform memory holds 32768 words; a longer table is the caller's to refuse.
    if (points < 2 || points > 32768) return -1;
    const int n = static_cast<int>(points);
    std::vector<uint16_t> table;
    try {
        table.resize(static_cast<size_t>(n));
    } catch (...) {
        return -3;
    }
    for (int i = 0; i < n; ++i)
        table[static_cast<size_t>(i)] = static_cast<uint16_t>(
            32768 + static_cast<int>(std::trunc(32767.0 * std::sin(2.0 * PI * i / (n - 1)))));
    const int r = GS08WriteMemoryRandom(ctx, 0, n, table.data(), nullptr);
    const int s = ConfigureFdacSinus(ctx, k, n, 1, amplitudeMv, filter, oddRanges);
    return r != 0 ? r : s;
}

int SetFDAC_Sinus(GS08Context *ctx, double *frequencyHz, double amplitudeMv, int filter,
                  int oddRanges) {
    const double f = *frequencyHz;
    if (f < 1.0) return SetFDAC_Sinus_LoadRAM(ctx, frequencyHz, amplitudeMv, filter, oddRanges);
    int k = 3, step = 1;
    for (int i = 0; i < 4; ++i) {
        int s = static_cast<int>(std::trunc(f * 20000.0 / FDAC_FEQUENCY_VALUES[5 + i]));
        if (s >= 1) {
            k = i;
            step = s;
            break;
        }
    }
    *frequencyHz = static_cast<double>(FDAC_FEQUENCY_VALUES[5 + k] / 20000 * step);
    const int r = GS08LoadRAMFromEEPROM(ctx, 0, 0, 20000);
    const int s = ConfigureFdacSinus(ctx, k, 20000, step, amplitudeMv, filter, oddRanges);
    return r != 0 ? r : s;
}
