// Firmware version of a QMB-W7 crate: "a.b.c.d" packed as a << 24 | b << 16 | c << 8 | d.
#pragma once

#include <cstdint>

// Oldest firmware a QMB-W7 may run for this station: 1.0.4.0.
constexpr uint32_t QMB_W7_MIN_FIRMWARE = 0x01000400u;

// 1 with *packed set when the text is four dot-separated decimal numbers of
// 0..255 (leading and trailing blanks allowed) and the packed value is not 0;
// else 0 and *packed untouched.
int CheckQmbW7Version(const char* text, uint32_t* packed);
