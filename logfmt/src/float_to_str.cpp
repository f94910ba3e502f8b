#include "logfmt/float_to_str.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// Writes the text of `value` into buf (no terminator); returns its length, 0 when not valid.
std::size_t FormatValue(char (&buf)[FLOAT_TO_STR_MAX + 1], double value, int decimals) {
    if (decimals == -1) {
        buf[0] = ' ';
        return 1;
    }
    if (decimals < 0 || decimals > 8) return 0;
    // Spelled out, so every platform prints the same texts (some print "-nan" or "INF").
    const char *special = nullptr;
    if (std::isnan(value))
        special = "nan";
    else if (std::isinf(value))
        special = value < 0 ? "-inf" : "inf";
    if (special) {
        std::size_t n = std::strlen(special);
        std::memcpy(buf, special, n);
        return n;
    }
    // to_chars ignores the locale, so a decimal-comma locale still gets a dot.
    auto res =
        std::to_chars(buf, buf + FLOAT_TO_STR_MAX, value, std::chars_format::fixed, decimals);
    if (res.ec != std::errc()) return 0;
    return static_cast<std::size_t>(res.ptr - buf);
}

void CopyOrStars(char *out, std::size_t outSize, const char *text, std::size_t len) {
    if (len + 1 <= outSize) {
        std::memcpy(out, text, len);
        out[len] = '\0';
    } else {
        std::memset(out, '*', outSize - 1);
        out[outSize - 1] = '\0';
    }
}

}  // namespace

void FloatToStrCut(char *out, std::size_t outSize, double value, int decimals) {
    if (!out || outSize == 0) return;
    if (decimals < -1 || decimals > 8) return;  // leaves the caller's text as it was
    char buf[FLOAT_TO_STR_MAX + 1];
    std::size_t len = FormatValue(buf, value, decimals);
    CopyOrStars(out, outSize, buf, len);
}

void FloatToStrCut(std::string &out, double value, int decimals) {
    if (decimals < -1 || decimals > 8) return;
    char buf[FLOAT_TO_STR_MAX + 1];
    out.assign(buf, FormatValue(buf, value, decimals));
}

void LINEFmt(char *line, std::size_t lineSize, const double *values, int count, int width,
             const int *decimals) {
    if (!line || lineSize == 0) return;
    std::string text = LINEFmt(values, count, width, decimals);
    std::size_t n = text.size() < lineSize - 1 ? text.size() : lineSize - 1;
    std::memcpy(line, text.data(), n);
    line[n] = '\0';
}

std::string LINEFmt(const double *values, int count, int width, const int *decimals) {
    std::string line;
    if (!values || !decimals || count <= 0) return line;
    if (count > LINE_FMT_MAX_VALUES) count = LINE_FMT_MAX_VALUES;
    if (width < 0) width = 0;
    for (int i = 0; i < count; ++i) {
        // A fresh cell per column: an invalid decimals value must not repeat the previous text.
        char cell[LINE_FMT_CELL_MAX + 1] = "";
        FloatToStrCut(cell, sizeof cell, values[i], decimals[i]);
        std::size_t len = std::strlen(cell);
        if (len < static_cast<std::size_t>(width))
            line.append(static_cast<std::size_t>(width) - len, ' ');
        line.append(cell, len);
    }
    return line;
}
