/*
 * Checks admin argument words: a word counts only when all of it converts, with no range error, to
 * a value within [low, high]; on a refusal *out is left as it was.
 */
#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "qmbd/admin.h"

namespace qmbd {

bool adminInteger(const std::string& word, long low, long high, long* out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    // Base 0 takes C prefixes as well, so "0x10" reads 16 and "010" reads 8.
    long v = std::strtol(word.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v < low || v > high) return false;
    *out = v;
    return true;
}

bool adminReal(const std::string& word, double low, double high, double* out) {
    if (word.empty()) return false;
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(word.c_str(), &end);
    if (errno != 0 || *end != '\0' || !std::isfinite(v) || v < low || v > high) return false;
    *out = v;
    return true;
}

}  // namespace qmbd
