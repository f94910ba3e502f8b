// Number formatting shared by the panel programs: a value with a configured number of
// decimals, and a row of values in fixed-width right-aligned columns.
//
// Both are locale-independent (a dot whatever LC_NUMERIC says), bounded by the caller's
// buffer size, and thread-safe (no shared state).
#pragma once

#include <cstddef>
#include <string>

// Longest text FloatToStrCut can produce: sign, 309 integer digits, point, 8 decimals.
constexpr std::size_t FLOAT_TO_STR_MAX = 320;
// LINEFmt lays out at most this many columns, each at most LINE_FMT_CELL_MAX characters.
constexpr int LINE_FMT_MAX_VALUES = 40;
constexpr std::size_t LINE_FMT_CELL_MAX = 24;

// decimals 0..8: fixed-point with exactly that many decimals (no exponent, no plus sign, no
// padding, round to nearest); decimals -1: a single blank " "; any other number leaves `out`
// untouched. NaN prints "nan", infinities "inf" and "-inf". A text that does not fit in
// outSize - 1 characters is replaced by '*' characters, so a cut-off number is never shown.
void FloatToStrCut(char *out, std::size_t outSize, double value, int decimals);
void FloatToStrCut(std::string &out, double value, int decimals);

// line := concatenation of count values, value i by FloatToStrCut with decimals[i], padded
// on the left with blanks to `width` characters (a longer text stays whole). The line is
// emptied first; a column whose decimals are invalid is blank-padded empty text. count is
// limited to LINE_FMT_MAX_VALUES; a value text longer than LINE_FMT_CELL_MAX becomes '*'s;
// the line is cut at lineSize - 1 characters.
void LINEFmt(char *line, std::size_t lineSize, const double *values, int count, int width,
             const int *decimals);
std::string LINEFmt(const double *values, int count, int width, const int *decimals);
