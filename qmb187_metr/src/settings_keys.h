// Keys of QMB187_metr's settings store (INI, "Norvek"/"QMB187_metr"), beside the window and log
// keys the class library's main window keeps.
#pragma once

namespace settings_keys {

constexpr const char *kMultimeter = "Multimeter";
constexpr const char *kAdcFreq = "adc_freq";
constexpr const char *kMeasTime = "meas_time";
constexpr const char *kChannels = "channels";
constexpr const char *kEnabled = "en";
constexpr const char *kRange = "range";
constexpr const char *kMode = "mode";
constexpr const char *kPrecision = "precision";
constexpr const char *kRanges = "ranges";
constexpr const char *kFreq = "freq";
constexpr const char *kSnr = "snr";
constexpr const char *kShow = "show";
constexpr const char *kShowDc = "ch_dc";
constexpr const char *kShowAc = "ch_ac";
constexpr const char *kShowFreq = "ch_freq";

constexpr int kDefaultRangeDecimals = 6;
constexpr int kDefaultFreqDecimals = 3;
constexpr int kDefaultSnrDecimals = 3;

}  // namespace settings_keys
