// The text of a reading in the multimeters' result fields.
#pragma once

#include <QString>

// `value` in fixed notation with `decimals` decimals, in the default locale. A value that rounds
// to zero at those decimals reads as zero without a sign: "0", "0.00", never "-0" or "-0.00".
QString nqReadingText(double value, int decimals);
