// Numbers as text, independent of the process locale: the sheet XML always
// uses a decimal point, whatever LC_NUMERIC the program runs under.
#pragma once

#include <string>
#include <string_view>

namespace workbook {

// Parses a whole XML number value such as "1.5", "-2", "1.2E-3" (surrounding
// XML whitespace allowed). Non-finite values and trailing garbage are refused.
bool parseNumber(std::string_view text, double &value);

// Shortest text that reads back as the same double, e.g. "1.5".
std::string formatNumber(double value);

}  // namespace workbook
