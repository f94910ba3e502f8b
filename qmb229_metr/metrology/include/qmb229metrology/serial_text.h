// The serial number text as the module's service memory takes it.
#pragma once

#include <string>

enum { SERIAL_TEXT_BYTES = 16 };  // 15 bytes of text and the terminating zero

// Copies text into out, zero-filled, cut to at most 15 bytes without splitting a UTF-8
// character. Returns the number of bytes kept.
int CutSerialText(const std::string& text, char out[SERIAL_TEXT_BYTES]);
