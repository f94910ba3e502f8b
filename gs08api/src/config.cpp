// Context construction, configuration image, data record, setters, getters and code conversions.
#include <cmath>
#include <cstring>

#include "base/little_endian.h"
#include "internal.h"

namespace gs08 {

namespace {

constexpr double DAC_FULL_CODE = 65535.0;
// Code used while a DAC is off. Both value-to-code conversions return it for the off range, and
// the code-to-value conversions start from it.
constexpr std::uint16_t DAC_ZERO_CODE = 32768;
// Fast DAC range value meaning off. The on ranges are 0..7.
constexpr int FDAC_OFF_RANGE = 8;
// Slow DAC range value meaning off. The on ranges are 0..2.
constexpr int SDAC_OFF_RANGE = 3;

// Bad-input exit for config setters and getters. It sets the text without a dot and returns -1.
int badInput() {
    setMessage(text::BAD_INPUT);
    return -1;
}

// Clamps to 0..65535 (NaN gives 0) and truncates toward zero.
std::uint16_t toDacCode(double x) {
    // NaN and negatives both fail x >= 0. For example, −3 gives 0, 70000 gives 65535 and 1234.9
    // gives 1234.
    if (!(x >= 0.0)) return 0;
    if (x > DAC_FULL_CODE) return 65535;
    return static_cast<std::uint16_t>(x);
}

bool inRange(int v, int lo, int hi) { return v >= lo && v <= hi; }

}  // namespace

// Converts a fast DAC level to a code for the current range and filter. units 1 means mV, and any
// other value takes the level as a code already.
std::uint16_t FDACValueToCode(const GS08Context* ctx, double value, int units) {
    const int r = ctx->config.fdacRange;
    if (r >= FDAC_OFF_RANGE) return DAC_ZERO_CODE;
    // Filter 0 selects coefficient set 0, and every other filter selects set 1.
    const int s = ctx->config.fdacFilter == 0 ? 0 : 1;
    double x = value;
    // For mV input, 0 mV gives 32767.5, which truncates to 32767 when no correction applies. +full
    // scale gives 65535 and −full scale gives 0.
    if (units == 1) x = (value / _FDAC_RANGE[r] + 1.0) * DAC_FULL_CODE * 0.5;
    // With bit 0x08 the code is gain·x + offset, and the added 0.5 makes the truncation round to
    // nearest.
    if (ctx->calibFlags & 0x08)
        x = x * ctx->coeffs.fdac[s].gain[r] + ctx->coeffs.fdac[s].offset[r] + 0.5;
    return toDacCode(x);
}

// Inverse of FDACValueToCode for a given code. An off range yields 32768 as a code and 0.0 in mV.
double FDACCodeToValue(const GS08Context* ctx, std::uint16_t code, int units) {
    const int r = ctx->config.fdacRange;
    const int s = ctx->config.fdacFilter == 0 ? 0 : 1;
    double x = DAC_ZERO_CODE;
    if (r < FDAC_OFF_RANGE) {
        x = code;
        // Undoes the correction when bit 0x08 is set.
        if (ctx->calibFlags & 0x08)
            x = (x - ctx->coeffs.fdac[s].offset[r]) / ctx->coeffs.fdac[s].gain[r] + 0.5;
    }
    if (units == 1)
        return r < FDAC_OFF_RANGE ? (2.0 * x / DAC_FULL_CODE - 1.0) * _FDAC_RANGE[r] : 0.0;
    return x;
}

// Works like FDACValueToCode but with bit 0x04 and the slow DAC tables. The mV path adds 0.5, so 0
// mV gives 32768 rather than 32767.
std::uint16_t SDACValueToCode(const GS08Context* ctx, double value, int units) {
    const int r = ctx->config.sdacRange;
    if (r >= SDAC_OFF_RANGE) return DAC_ZERO_CODE;
    double x = value;
    if (units == 1) x = (value / _SDAC_RANGE[r] + 1.0) * DAC_FULL_CODE * 0.5 + 0.5;
    if (ctx->calibFlags & 0x04) x = x * ctx->coeffs.sdacGain[r] + ctx->coeffs.sdacOffset[r] + 0.5;
    return toDacCode(x);
}

// Reads the code stored in the configuration rather than taking one as an argument.
double SDACCodeToValue(const GS08Context* ctx, int units) {
    const int r = ctx->config.sdacRange;
    double x = DAC_ZERO_CODE;
    if (r < SDAC_OFF_RANGE) {
        x = ctx->config.sdacCode;
        if (ctx->calibFlags & 0x04)
            x = (x - ctx->coeffs.sdacOffset[r]) / ctx->coeffs.sdacGain[r] + 0.5;
    }
    if (units == 1)
        return r < SDAC_OFF_RANGE ? (2.0 * x / DAC_FULL_CODE - 1.0) * _SDAC_RANGE[r] : 0.0;
    return x;
}

}  // namespace gs08

using namespace gs08;

extern "C" {

// Zeroes the whole context, so offsets are 0 and no correction bit is set. It then sets unit gains
// and a divider ratio of 10.
GS08API_EXPORT int GS08Init(GS08Context* ctx) {
    if (!ctx) return badInput();
    std::memset(static_cast<void*>(ctx), 0, sizeof *ctx);
    // -1 marks the port as not open.
    ctx->handle = -1;
    GS08Coeffs& c = ctx->coeffs;
    c.dividerRatio = 10.0;
    for (int r = 0; r < 5; ++r) c.uadcGain[r] = 1.0;
    for (int r = 0; r < 8; ++r) c.iadcGain[r] = 1.0;
    for (int r = 0; r < 4; ++r) {
        c.sdacGain[r] = 1.0;
        c.sdacGain2[r] = 1.0;
    }
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 9; ++r) c.fdac[s].gain[r] = 1.0;
    return 0;
}

GS08API_EXPORT int GS08Test(GS08Context* ctx, void* buffer) {
    if (!ctx || !buffer) return badInput();
    // Sends no request payload, and buffer receives the reply payload of the test command.
    return Exchange(ctx, CMD_TEST, nullptr, buffer);
}

GS08API_EXPORT int GS08GetConfiguration(GS08Context* ctx) {
    if (!ctx) return badInput();
    // The reply goes to a local image first, so ctx->config changes only after a successful
    // exchange. The image is copied byte for byte, so its layout must match GS08Config.
    std::uint8_t image[sizeof(GS08Config)];
    if (Exchange(ctx, CMD_GET_CONFIG, nullptr, image) != 0) return -1;
    std::memcpy(static_cast<void*>(&ctx->config), image, sizeof image);
    return 0;
}

GS08API_EXPORT int GS08SetConfiguration(GS08Context* ctx, uint16_t mask) {
    if (!ctx) return badInput();
    std::uint8_t request[2 + sizeof(GS08Config)];
    // The request is the 16-bit mask in little-endian order, followed by the raw configuration
    // image.
    base::packLe16(request, mask);
    std::memcpy(request + 2, static_cast<const void*>(&ctx->config), sizeof(GS08Config));
    return Exchange(ctx, CMD_SET_CONFIG, request, nullptr);
}

GS08API_EXPORT int GS08GetData(GS08Context* ctx, void* buffer) {
    if (!ctx) return badInput();
    // Same staging as for the configuration. buffer is optional and receives the same bytes.
    std::uint8_t record[sizeof(GS08Data)];
    if (Exchange(ctx, CMD_GET_DATA, nullptr, record) != 0) return -1;
    std::memcpy(static_cast<void*>(&ctx->data), record, sizeof record);
    if (buffer) std::memcpy(buffer, record, sizeof record);
    return 0;
}

GS08API_EXPORT int GS08SetFDACConfiguration(GS08Context* ctx, int points, int step, int clock,
                                            int range, int filter, double levelA, double levelB,
                                            int units) {
    // All checks come first, so a rejected call leaves the configuration unchanged.
    if (!ctx || !inRange(points, 1, 32768) || !inRange(step, 0, 32768) || !inRange(clock, 0, 5) ||
        !inRange(range, 0, 8) || !inRange(filter, 0, 3))
        return badInput();
    GS08Config& c = ctx->config;
    c.fdacClock = static_cast<std::uint8_t>(clock);
    c.fdacStep = static_cast<std::uint16_t>(step);
    c.fdacPoints = static_cast<std::uint16_t>(points);
    c.fdacRange = static_cast<std::uint8_t>(range);
    c.fdacFilter = static_cast<std::uint8_t>(filter);
    // The codes come last: their conversion must see the new range and filter.
    c.fdacCodeA = FDACValueToCode(ctx, levelA, units);
    c.fdacCodeB = FDACValueToCode(ctx, levelB, units);
    setMessage(text::OK_LATIN);
    return 0;
}

GS08API_EXPORT int GS08GetFDACConfiguration(GS08Context* ctx, int* points, int* step, int* clock,
                                            int* range, int* filter, double* levelA, double* levelB,
                                            int units) {
    if (!ctx || !points || !step || !clock || !range || !filter || !levelA || !levelB)
        return badInput();
    const GS08Config& c = ctx->config;
    *points = c.fdacPoints;
    *step = c.fdacStep;
    *clock = c.fdacClock;
    *range = c.fdacRange;
    *filter = c.fdacFilter;
    *levelA = FDACCodeToValue(ctx, c.fdacCodeA, units);
    *levelB = FDACCodeToValue(ctx, c.fdacCodeB, units);
    setMessage(text::OK_LATIN);
    return 0;
}

GS08API_EXPORT int GS08SetSDACConfiguration(GS08Context* ctx, int range, double value, int units) {
    // Range 3 is accepted and switches the slow DAC off.
    if (!ctx || !inRange(range, 0, 3)) return badInput();
    ctx->config.sdacRange = static_cast<std::uint8_t>(range);
    // Set after the range, since the conversion reads the new range.
    ctx->config.sdacCode = SDACValueToCode(ctx, value, units);
    setMessage(text::OK_LATIN);
    return 0;
}

GS08API_EXPORT int GS08GetSDACConfiguration(GS08Context* ctx, int* range, double* value,
                                            int units) {
    if (!ctx || !range || !value) return badInput();
    *range = ctx->config.sdacRange;
    *value = SDACCodeToValue(ctx, units);
    setMessage(text::OK_LATIN);
    return 0;
}

GS08API_EXPORT int GS08SetUADCConfiguration(GS08Context* ctx, int input, int range, int rate) {
    if (!ctx || !inRange(input, 0, 13) || !inRange(range, 0, 4) || !inRange(rate, 19, 4000))
        return badInput();
    ctx->config.uadcInput = static_cast<std::uint8_t>(input);
    ctx->config.uadcRange = static_cast<std::uint8_t>(range);
    ctx->config.uadcRate = static_cast<std::uint16_t>(rate);
    setMessage(text::OK_LATIN);
    return 0;
}

GS08API_EXPORT int GS08GetUADCConfiguration(GS08Context* ctx, int* input, int* range, int* rate) {
    if (!ctx || !input || !range || !rate) return badInput();
    *input = ctx->config.uadcInput;
    *range = ctx->config.uadcRange;
    *rate = ctx->config.uadcRate;
    setMessage(text::OK_LATIN);
    return 0;
}

GS08API_EXPORT int GS08SetIADCConfiguration(GS08Context* ctx, int mode, int range, int rate) {
    if (!ctx || !inRange(mode, 0, 3) || !inRange(range, 0, 7) || !inRange(rate, 19, 4000))
        return badInput();
    ctx->config.iadcMode = static_cast<std::uint8_t>(mode);
    ctx->config.iadcRange = static_cast<std::uint8_t>(range);
    ctx->config.iadcRate = static_cast<std::uint16_t>(rate);
    setMessage(text::OK_LATIN);
    return 0;
}

GS08API_EXPORT int GS08GetIADCConfiguration(GS08Context* ctx, int* mode, int* range, int* rate) {
    if (!ctx || !mode || !range || !rate) return badInput();
    *mode = ctx->config.iadcMode;
    *range = ctx->config.iadcRange;
    *rate = ctx->config.iadcRate;
    setMessage(text::OK_LATIN);
    return 0;
}

GS08API_EXPORT int GS08SetAModuleConfiguration(GS08Context* ctx, const uint8_t* settings) {
    // Settings the module cannot take are refused before anything in the context changes.
    if (!ctx || !settings || settings[0] > 3 || settings[1] > 3 || settings[2] > 7)
        return badInput();
    GS08Config& c = ctx->config;
    // The control block is cleared and byte 0 set to 0x20 before the BID and MID checks, so those
    // failures still leave a cleared control.
    std::memset(c.aModuleControl, 0, sizeof c.aModuleControl);
    c.aModuleControl[0] = 0x20;
    if (c.BID != 1) {
        setMessage(text::BID_UNSUPPORTED);
        return -1;
    }
    // settings[0] goes into bits 3–4 and settings[1] into bits 5–6 of byte 14. For example, {1, 2,
    // x} gives 0x08 | 0x40 = 0x48.
    const std::uint8_t common =
        static_cast<std::uint8_t>(((settings[0] & 3) << 3) | ((settings[1] & 3) << 5));
    if (c.MID == 1) {
        c.aModuleControl[14] = common;
    } else if (c.MID >= 2 && c.MID <= 4) {
        c.aModuleControl[14] = common;
        // For MID 2..4, a nonzero third setting switches byte 0 to 0x10 and stores 8 − s in bits
        // 0–2: 1 gives 7, 3 gives 5 and 7 gives 1. MID 1 ignores the third setting.
        if (settings[2] != 0) {
            c.aModuleControl[0] = 0x10;
            c.aModuleControl[14] =
                static_cast<std::uint8_t>(c.aModuleControl[14] | ((8 - settings[2]) & 7));
        }
    } else {
        setMessage(text::MID_UNSUPPORTED);
        return -1;
    }
    setMessage(text::OK_CYRILLIC);
    return 0;
}

GS08API_EXPORT int GS08GetAModuleConfiguration(GS08Context* ctx, uint8_t* settings) {
    if (!ctx || !settings) return badInput();
    // The output is zeroed first, so a failure returns all-zero settings.
    std::memset(settings, 0, GS08_A_MODULE_SETTINGS_SIZE);
    const GS08Config& c = ctx->config;
    if (c.BID != 1) {
        setMessage(text::BID_UNSUPPORTED);
        return -1;
    }
    const std::uint8_t b14 = c.aModuleControl[14];
    if (c.MID >= 1 && c.MID <= 4) {
        settings[0] = (b14 >> 3) & 3;
        settings[1] = (b14 >> 5) & 3;
        if (c.MID != 1)
            settings[2] =
                (c.aModuleControl[0] & 0x10) ? static_cast<std::uint8_t>(8 - (b14 & 7)) : 0;
    } else {
        setMessage(text::MID_UNSUPPORTED);
        return -1;
    }
    setMessage(text::OK_CYRILLIC);
    return 0;
}

}  // extern "C"
