// The true correction coefficients of the simulated instrument: the numbers a correct calibration
// recovers.
#include "gs08sim/gs08sim.h"

#include <cmath>

#include "meter_model.h"

namespace gs08sim {

// Divider ratio 10 and every gain 1, so code and voltage map exactly; the offsets keep the values
// a default-constructed TrueCoefficients gives them.
TrueCoefficients TrueCoefficients::ideal() {
    TrueCoefficients t;
    t.dividerRatio = 10.0;
    t.uadcGain.fill(1.0);
    t.iadcGain.fill(1.0);
    for (auto& g : t.sdacGain) g.fill(1.0);
    for (auto& g : t.fdacGain) g.fill(1.0);
    return t;
}

TrueCoefficients TrueCoefficients::typical() {
    TrueCoefficients t = ideal();
    t.dividerRatio = 9.9871;
    for (int r = 0; r < 5; ++r) {
        t.uadcGain[r] = 1.0 + ((r % 2) ? -1.0 : 1.0) * 0.0007 * (r + 1);
        t.uadcOffset[r] = ((r % 2) ? 1.0 : -1.0) * (180.0 + 23.0 * r);
    }
    for (int r = 0; r < 8; ++r) {
        // The factor cycles 1, 2, 3 with r % 3: r = 2 gives 1 - 0.0009 x 3 = 0.9973 and offset
        // +432.
        t.iadcGain[r] = 1.0 + ((r % 2) ? 0.0011 : -0.0009) * (1 + r % 3);
        t.iadcOffset[r] = ((r % 2) ? -1.0 : 1.0) * (350.0 + 41.0 * r);
    }
    for (int o = 0; o < 2; ++o)
        for (int r = 0; r < 4; ++r) {
            t.sdacGain[o][r] = 1.0 + ((r + o) % 2 ? -0.0015 : 0.0012) * (1 + r);
            t.sdacOffset[o][r] = ((r + o) % 2 ? 1.0 : -1.0) * (11.0 + 4.0 * r + 3.0 * o);
        }
    for (int s = 0; s < 2; ++s)
        for (int r = 0; r < 9; ++r) {
            // The sign follows r + s, so the two sets alternate oppositely: s = 0, r = 5 gives 1 +
            // 0.0021 x 2 = 1.0042 and offset -27.
            t.fdacGain[s][r] = 1.0 + ((r + s) % 2 ? 0.0021 : -0.0017) * (1 + r % 4);
            t.fdacOffset[s][r] = ((r + s) % 2 ? -1.0 : 1.0) * (17.0 + 2.0 * r + 5.0 * s);
        }
    return t;
}

// Rejects any non-finite value and any zero gain or divider ratio; offsets may be zero.
bool TrueCoefficients::usable() const {
    auto finite = [](const auto& values) {
        for (double v : values)
            if (!std::isfinite(v)) return false;
        return true;
    };
    auto nonzero = [](const auto& values) {
        for (double v : values)
            if (v == 0.0) return false;
        return true;
    };
    if (!std::isfinite(dividerRatio) || dividerRatio == 0.0) return false;
    if (!finite(uadcGain) || !finite(uadcOffset) || !finite(iadcGain) || !finite(iadcOffset))
        return false;
    if (!nonzero(uadcGain) || !nonzero(iadcGain)) return false;
    for (int k = 0; k < 2; ++k) {
        if (!finite(sdacGain[k]) || !finite(sdacOffset[k]) || !finite(fdacGain[k]) ||
            !finite(fdacOffset[k]))
            return false;
        if (!nonzero(sdacGain[k]) || !nonzero(fdacGain[k])) return false;
    }
    return true;
}

double TrueCoefficients::rawFullScaleMv(int range) const {
    // Out-of-range indices give 0.0 instead of reading past the table.
    if (range < 0 || range >= static_cast<int>(UADC_FULL_SCALE_MV.size())) return 0.0;
    const double half = METER_FULL_CODE * 0.5;
    // Gain and offset applied to full code; half code maps to 0 mV and full code to the range's
    // full scale, so gain 1.001 and offset -200 on range 1 give about 6112 mV.
    const double ideal = uadcGain[range] * METER_FULL_CODE + uadcOffset[range];
    return (ideal / half - 1.0) * UADC_FULL_SCALE_MV[range];
}

}  // namespace gs08sim
