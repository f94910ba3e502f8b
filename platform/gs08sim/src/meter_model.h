// Physics behind the instrument's outputs and meters: what each DAC puts out for its code, what
// each voltmeter input sees on the bench, and the raw codes the meters report, all derived from
// the instrument's true correction coefficients. Pure functions of the state handed in.
#pragma once

#include <array>
#include <optional>

#include "base/little_endian.h"
#include "gs08sim/gs08sim.h"

namespace gs08sim {

constexpr double METER_FULL_CODE = 16777215.0;  // 24-bit meters, offset binary
constexpr double DAC_FULL_CODE = 65535.0;       // 16-bit sources, offset binary

struct BenchWiring {
    Bench bench = Bench::Source;
    double signalMv = 0.0;             // Bench::Signal
    double currentMa = 0.0;            // external current into the ammeter (modes 1, 2)
    std::optional<double> probeVolts;  // an embedding host's override of the terminals
};

class MeterModel {
public:
    MeterModel(const std::array<std::uint8_t, cfg::SIZE>& config, const TrueCoefficients& truth,
               const BenchWiring& wiring)
        : config_(config), truth_(truth), wiring_(wiring) {}

    double sdacOutputMv(int output) const;
    double fdacOutputMv() const;
    double shuntMv() const;
    double ammeterCurrentMa() const;
    double voltmeterInputMv() const;
    // Codes (not rounded) the uncorrected meters report for the present inputs.
    double voltmeterRawCode() const;
    double ammeterRawCode() const;

    static int voltmeterRangeIndex(int code);

private:
    int u8(int offset) const { return config_[offset]; }
    int u16(int offset) const { return base::unpackLe16(&config_[offset]); }
    int ammeterRange() const;
    double benchSourceMv() const;
    double terminalsMv() const;

    const std::array<std::uint8_t, cfg::SIZE>& config_;
    const TrueCoefficients& truth_;
    const BenchWiring& wiring_;
};

}  // namespace gs08sim
