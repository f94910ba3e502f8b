#include "meter_model.h"

namespace gs08sim {

namespace {

constexpr int SDAC_OFF_RANGE = 3;
constexpr int FDAC_OFF_RANGE = 8;
// In ammeter mode 3 an internal calibration current flows: on the three most sensitive ranges the
// slow DAC drives it through a fixed divider, on the others an internal source gives a fixed
// fraction of full scale.
constexpr int AMMETER_SDAC_DRIVEN_RANGES = 3;
constexpr double SDAC_TO_SHUNT = 0.75;
constexpr double INTERNAL_CURRENT_FRACTION = 0.6;

double idealMeterCode(double value, double fullScale) {
    return (value / fullScale + 1.0) * METER_FULL_CODE * 0.5;
}

}  // namespace

// Voltmeter range codes 5..10 alias 0..4 the way the driver reads them; anything else is range 0.
int MeterModel::voltmeterRangeIndex(int code) {
    if (code >= 0 && code <= 4) return code;
    if (code >= 6 && code <= 10) return code - 6;
    return 0;
}

int MeterModel::ammeterRange() const {
    const int r = u8(cfg::IADC_RANGE);
    return r < static_cast<int>(IADC_FULL_SCALE_MA.size()) ? r : 0;
}

// A DAC driven with code c puts out the voltage of ideal code (c - offset) / gain, so a driver that
// sends gain x ideal + offset gets exactly the ideal voltage.
double MeterModel::sdacOutputMv(int output) const {
    const int r = u8(cfg::SDAC_RANGE);
    if (r >= SDAC_OFF_RANGE) return 0.0;
    const double ideal =
        (u16(cfg::SDAC_CODE) - truth_.sdacOffset[output][r]) / truth_.sdacGain[output][r];
    return (2.0 * ideal / DAC_FULL_CODE - 1.0) * SDAC_FULL_SCALE_MV[r];
}

double MeterModel::fdacOutputMv() const {
    const int r = u8(cfg::FDAC_RANGE);
    if (r >= FDAC_OFF_RANGE) return 0.0;
    const int set = u8(cfg::FDAC_FILTER) == 0 ? 0 : 1;
    const double ideal =
        (u16(cfg::FDAC_CODE_A) - truth_.fdacOffset[set][r]) / truth_.fdacGain[set][r];
    return (2.0 * ideal / DAC_FULL_CODE - 1.0) * FDAC_FULL_SCALE_MV[r];
}

double MeterModel::shuntMv() const {
    const int r = ammeterRange();
    switch (u8(cfg::IADC_MODE)) {
    case 3:
        return r < AMMETER_SDAC_DRIVEN_RANGES
                   ? SDAC_TO_SHUNT * sdacOutputMv(0)
                   : INTERNAL_CURRENT_FRACTION * IADC_FULL_SCALE_MA[r] * IADC_SHUNT_OHM[r];
    case 1:
    case 2: return wiring_.currentMa * IADC_SHUNT_OHM[r];
    default: return 0.0;
    }
}

double MeterModel::ammeterCurrentMa() const { return shuntMv() / IADC_SHUNT_OHM[ammeterRange()]; }

// What the bench connects to the divider's input, or straight to the terminals.
double MeterModel::benchSourceMv() const {
    if (wiring_.probeVolts) return *wiring_.probeVolts * 1000.0;
    switch (wiring_.bench) {
    case Bench::Shorted: return 0.0;
    case Bench::Open: return OPEN_TERMINALS_MV;
    case Bench::Signal: return wiring_.signalMv;
    case Bench::Source:
    case Bench::Divider: return sdacOutputMv(0);
    }
    return 0.0;
}

double MeterModel::terminalsMv() const {
    if (!wiring_.probeVolts && wiring_.bench == Bench::Divider)
        return sdacOutputMv(0) / truth_.dividerRatio;
    return benchSourceMv();
}

double MeterModel::voltmeterInputMv() const {
    switch (u8(cfg::UADC_INPUT)) {
    case UADC_INPUT_TERMINALS: return terminalsMv();
    case UADC_INPUT_DIVIDER: return benchSourceMv() / truth_.dividerRatio;
    case UADC_INPUT_FDAC: return fdacOutputMv();
    case UADC_INPUT_SDAC0: return sdacOutputMv(0);
    case UADC_INPUT_SDAC1: return sdacOutputMv(1);
    case 5:
    case 6:
    case 7: return shuntMv();
    case UADC_INPUT_SCALE_REFERENCE: return SCALE_REFERENCE_MV;
    default: return 0.0;  // 8, 9, 10, 12, 13: internal zeros
    }
}

// The meter's raw code is what, multiplied by gain and added to offset, gives the ideal code.
double MeterModel::voltmeterRawCode() const {
    const int r = voltmeterRangeIndex(u8(cfg::UADC_RANGE));
    return (idealMeterCode(voltmeterInputMv(), UADC_FULL_SCALE_MV[r]) - truth_.uadcOffset[r]) /
           truth_.uadcGain[r];
}

double MeterModel::ammeterRawCode() const {
    const int r = ammeterRange();
    return (idealMeterCode(ammeterCurrentMa(), IADC_FULL_SCALE_MA[r]) - truth_.iadcOffset[r]) /
           truth_.iadcGain[r];
}

}  // namespace gs08sim
