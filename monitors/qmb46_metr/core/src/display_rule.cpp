/*
 * Formats a channel's reading into the row's four texts, taking each digit count from the record
 * by the mode and the range.
 */
#include "qmb46core/display_rule.h"

#include "logfmt/float_to_str.h"

namespace {

std::string Formatted(double value, int digits) {
    std::string text;
    FloatToStrCut(text, value, digits);
    return text;
}

int RangeDigits(const int32_t (&digits)[QMB46_DEFS_RANGES], int range) {
    // An index outside 0-3 yields -2 instead of reading past the array.
    return range >= 0 && range < QMB46_DEFS_RANGES ? digits[range] : -2;
}

}  // namespace

ChannelDisplay DisplayChannel(int mode, int range, const ChannelReading& reading,
                              const Qmb46Defs& defs) {
    ChannelDisplay d;
    switch (mode) {
    case MODE_DC:
        d.value = Formatted(reading.primary, RangeDigits(defs.dcDigits, range));
        d.valueLabel = "mV";
        d.second = "- - - -";
        d.secondLabel = "";
        break;
    case MODE_AC:
        d.value = Formatted(reading.primary, RangeDigits(defs.acDigits, range));
        d.valueLabel = "mV";
        d.second = Formatted(reading.secondary,
                             defs.freqDigits[reading.secondary > FREQ_DIGITS_SWITCH_HZ ? 1 : 0]);
        d.secondLabel = "Hz";
        break;
    case MODE_AC_DC:
        d.value = Formatted(reading.primary, RangeDigits(defs.acDigits, range));
        d.valueLabel = "mV";
        d.second = Formatted(reading.secondary, RangeDigits(defs.dcDigits, range));
        d.secondLabel = "mV";
        break;
    // An unknown mode leaves all four strings empty.
    default: break;
    }
    return d;
}
