#include "qmb229metrology/serial_text.h"

#include <cstring>

int CutSerialText(const std::string& text, char out[SERIAL_TEXT_BYTES]) {
    std::memset(out, 0, SERIAL_TEXT_BYTES);
    size_t n = text.size() < SERIAL_TEXT_BYTES - 1 ? text.size() : SERIAL_TEXT_BYTES - 1;
    // A cut before a continuation byte would split a character: drop its lead bytes too.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(out, text.data(), n);
    return int(n);
}
