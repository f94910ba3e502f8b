// The physics of the simulated QMB229 as pure functions with known answers: the per-channel gain
// and offset errors and the reference output fixed by the module serial, the codes of a reading,
// and the EEPROM presets (identity codes, the codes that correct the errors exactly, erased).
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qmbd::qmb229 {

constexpr double GAIN_SPREAD = 0.004;  // +-0.4 % per channel, range and reference
// An input offset, the same size on every range, well inside what a new module may have.
constexpr double OFFSET_SPREAD_MV = 0.06;
constexpr double REF_SPREAD = 0.001;  // +-0.1 % of the nominal reference

// Raw reading without coefficients: gainError * input + offsetError (mV).
double gainError(const std::string& serial, int channel, int range, int reference);
double offsetError(const std::string& serial, int channel, int range, int reference);  // mV
// Voltage at the reference output (mV) for reference 0 (2.5 V) or 1 (5.0 V).
double referenceOutputMv(const std::string& serial, int reference);

// Seed of the module's reading noise, so a noisy bench reads the same in every run.
uint32_t noiseSeed(const std::string& serial);

// What the input stage delivers for `inputMv` before any correction, limited to 1.25 times the
// range span as the converter saturates.
double rawReadingMv(const std::string& serial, int channel, int range, int reference,
                    double inputMv);
// The data code of a reading in a range: full scale is QMB229_CODE_MID, saturating.
int32_t readingCode(double mv, int range);

// Offset and scale codes of the record (set, range, channel) of an EEPROM image.
std::pair<uint32_t, uint32_t> recordCodes(const std::vector<uint8_t>& image, int set, int range,
                                          int channel);
// EEPROM image of a module type (0 M3, 1 M1, 2 M2) for a preset: "uncalibrated" (identity
// codes, 5000.0 mV reference), "calibrated" (the codes a perfect calibration run computes for
// this serial's errors) or "blank" (every byte 0xFF).
std::vector<uint8_t> presetImage(int type, const std::string& preset, const std::string& serial);

}  // namespace qmbd::qmb229
