// Instrument memory: block commands, word ranges by blocks, RAM/EEPROM copies, module EEPROM
// images with their checksums and serial numbers, and the coefficient store with its CRC.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/crc16.h"
#include "base/little_endian.h"
#include "internal.h"

namespace gs08 {

namespace {

using gs08proto::COEFF_STORE_BYTES;
using gs08proto::EEPROM_BASE;
using gs08proto::MODULE_PROTECTED_WORDS;
using gs08proto::SERIAL_MARKER;
using gs08proto::SYSTEM_AREA_BASE;
using gs08proto::SYSTEM_AREA_WORDS;
// Masking with EEPROM_WORDS - 1 keeps only the address bits below that size, so an address past
// the end wraps into the EEPROM area.
constexpr std::uint32_t EEPROM_ADDRESS_MASK = gs08proto::EEPROM_WORDS - 1;
constexpr std::uint32_t RAM_ADDRESS_MASK = gs08proto::RAM_WORDS - 1;
// Unpacking keeps only the low 20 bits, so 1048576 or more would come back as a different number
// (1048576 unpacks as 0).
constexpr unsigned long SERIAL_NUMBER_LIMIT = 1UL << 20;  // what unpacking keeps

// Location of one module's EEPROM in the instrument's word address space and of its byte image
// inside GS08Context.
struct ModuleRegion {
    std::uint32_t base;
    std::uint32_t words;
    // The image must hold words * 2 bytes, as reads and writes copy exactly that.
    std::size_t imageOffset;  // of the image inside the context
};
constexpr ModuleRegion M_REGION{gs08proto::M_MODULE_BASE, gs08proto::SMALL_MODULE_WORDS,
                                offsetof(GS08Context, mImage)};
constexpr ModuleRegion U_REGION{gs08proto::U_MODULE_BASE, gs08proto::SMALL_MODULE_WORDS,
                                offsetof(GS08Context, uImage)};
constexpr ModuleRegion I_REGION{gs08proto::I_MODULE_BASE, gs08proto::SMALL_MODULE_WORDS,
                                offsetof(GS08Context, iImage)};
constexpr ModuleRegion A_REGION{gs08proto::A_MODULE_BASE, gs08proto::A_MODULE_WORDS,
                                offsetof(GS08Context, aImage)};

int badInput() {
    setMessage(text::BAD_INPUT);
    return -1;
}

std::uint8_t* imageOf(GS08Context* ctx, const ModuleRegion& region) {
    // The image is found by byte offset from the context start, so the context must be the full
    // GS08Context the offset was taken from.
    return reinterpret_cast<std::uint8_t*>(ctx) + region.imageOffset;
}

double percentDone(std::uint32_t remaining, std::uint32_t total) {
    // Example: 30 words left of 120 gives 75; an empty range reports 100 instead of dividing by
    // zero.
    return total ? 100.0 * (1.0 - static_cast<double>(remaining) / total) : 100.0;
}

int readModule(GS08Context* ctx, const ModuleRegion& region) {
    if (!ctx) return badInput();
    // Read into a temporary first, so a failed read leaves the context's image unchanged.
    std::vector<std::uint16_t> words(region.words);
    const int r = readRandom(ctx, region.base, region.words, words.data(), nullptr);
    if (r != 0) return r;
    std::memcpy(imageOf(ctx, region), words.data(), region.words * 2u);
    return 0;
}

int writeModule(GS08Context* ctx, const ModuleRegion& region) {
    if (!ctx) return badInput();
    std::uint8_t* image = imageOf(ctx, region);
    // The image in the context is handed over before the copy is taken, so what is written is
    // whatever the image holds after this call.
    gs08proto::sealModuleImage(image, region.words);
    std::vector<std::uint16_t> words(region.words);
    std::memcpy(words.data(), image, region.words * 2u);
    // The first words of a module EEPROM (serial and checksum) are write-protected.
    return writeRandom(ctx, region.base, region.words, words.data(), nullptr, true);
}

int getSerial(GS08Context* ctx, const ModuleRegion& region, char* text) {
    // Returns -1 without setting the message, unlike the calls that go through badInput.
    if (!ctx || !text) return -1;
    return GS08UnpackSerialNumber(imageOf(ctx, region), text);
}

int setSerial(GS08Context* ctx, const ModuleRegion& region, const char* text) {
    if (!ctx || !text) return -1;
    std::uint8_t packed[6];
    // Packing into a local first leaves the image unchanged when the text is refused.
    if (GS08PackSerialNumber(text, packed) != 0) return -1;
    // Only the context's image changes; the instrument gets the serial by a later write of that
    // module's EEPROM.
    std::memcpy(imageOf(ctx, region), packed, sizeof packed);
    return 0;
}

int copyChecked(GS08Context* ctx, std::uint32_t source, std::uint32_t destination, int count) {
    // The count must fit the 16-bit field of the copy request.
    if (!ctx || count < 0 || count > 0xFFFF) return badInput();
    return GS08CopyMemory(ctx, source, destination, count);
}

}  // namespace

int progress(GS08ProgressCallback callback, const char* format, ...) {
    if (!callback) return 0;
    char textBuffer[512];
    va_list args;
    va_start(args, format);
    // Texts longer than 511 characters are cut; without a callback nothing is formatted and 0 is
    // returned.
    std::vsnprintf(textBuffer, sizeof textBuffer, format, args);
    va_end(args);
    return callback(textBuffer);
}

void reportAbort(GS08ProgressCallback callback) {
    // The message is set before the callback hears of the abort; the callback's answer to this
    // text is ignored.
    setMessage(text::ABORTED);
    if (callback) (void)callback(text::ABORTED);
}

bool blockTouchesProtected(std::uint32_t blockAddress) {
    // first and last are the block's first and last word addresses.
    const std::uint32_t first = blockAddress & BLOCK_MASK;
    const std::uint32_t last = first + BLOCK_WORDS - 1;
    // True when the block overlaps the system area in any word.
    if (last >= SYSTEM_AREA_BASE && first < SYSTEM_AREA_BASE + SYSTEM_AREA_WORDS) return true;
    // From M_MODULE_BASE upward the low 20 bits of the block start are taken as its offset in a
    // module window; the block counts as protected when that offset lies in the first
    // MODULE_PROTECTED_WORDS words.
    return first >= gs08proto::M_MODULE_BASE && (first & 0xFFFFF) < MODULE_PROTECTED_WORDS;
}

namespace {

// Progress under `format`; a nonzero answer from the callback is the abort, reported here.
int progressOrAbort(GS08ProgressCallback callback, const char* format, double percent) {
    const int answer = progress(callback, format, percent);
    if (answer != 0) reportAbort(callback);
    return answer;
}

// Walks a word range in chunks that never cross a block, with progress before the first chunk
// and after each. `move(blockAddress, position, chunk, done)` moves one chunk (false stops the
// walk). Returns 0 when every word moved, the callback's answer on abort, -1 when a move failed.
template <typename Move>
int walkBlocks(std::uint32_t address, std::uint32_t count, const char* format,
               GS08ProgressCallback callback, Move move) {
    const std::uint32_t total = count;
    // The 0% report comes before any transfer, so an abort here touches nothing on the instrument.
    if (const int answer = progressOrAbort(callback, format, 0.0)) return answer;
    std::uint32_t done = 0;
    while (count > 0) {
        const std::uint32_t position = address % BLOCK_WORDS;
        // Example: address at offset BLOCK_WORDS - 2 in its block with count 5 moves 2 words, then
        // 3 from the start of the next block.
        const std::uint32_t chunk = count < BLOCK_WORDS - position ? count : BLOCK_WORDS - position;
        if (!move(address & BLOCK_MASK, position, chunk, done)) break;
        // The address wraps through ADDRESS_MASK, so a range running past the top continues at
        // address 0.
        address = (address + chunk) & ADDRESS_MASK;
        done += chunk;
        count -= chunk;
        // An abort after a chunk leaves the chunks already moved in place.
        if (const int answer = progressOrAbort(callback, format, percentDone(count, total)))
            return answer;
    }
    // A failed move breaks out with words left over, which gives -1; with count 0 only the 0%
    // report is made and 0 returned.
    return count == 0 ? 0 : -1;
}

}  // namespace

int readRandom(GS08Context* ctx, std::uint32_t address, std::uint32_t count, std::uint16_t* words,
               GS08ProgressCallback callback) {
    // One block buffer is reused for every chunk of the walk.
    std::uint8_t block[BLOCK_WORDS * 2];
    return walkBlocks(address, count, text::READ_PROGRESS, callback,
                      [&](std::uint32_t blockAddress, std::uint32_t position, std::uint32_t chunk,
                          std::uint32_t done) {
                          if (GS08ReadMemoryBlock(ctx, blockAddress, block) != 0) return false;
                          // Only the chunk's slice of the block, starting at its position, goes to
                          // the caller's words.
                          std::memcpy(words + done, block + 2 * position, chunk * 2u);
                          return true;
                      });
}

int writeRandom(GS08Context* ctx, std::uint32_t address, std::uint32_t count,
                const std::uint16_t* words, GS08ProgressCallback callback, bool enableProtected) {
    std::uint8_t block[BLOCK_WORDS * 2];
    return walkBlocks(
        address, count, text::WRITE_PROGRESS, callback,
        [&](std::uint32_t blockAddress, std::uint32_t position, std::uint32_t chunk,
            std::uint32_t done) {
            // The words of the block outside the chunk keep what the instrument holds;
            // a chunk of a whole block needs no read.
            if (chunk < BLOCK_WORDS && GS08ReadMemoryBlock(ctx, blockAddress, block) != 0)
                return false;
            // A whole-block chunk overwrites every byte of the buffer, which is why it needed no
            // read.
            std::memcpy(block + 2 * position, words + done, chunk * 2u);
            // The enable is sent just before each protected block's write, once per block, and
            // only when the caller asked for it.
            if (enableProtected && blockTouchesProtected(blockAddress) &&
                GS08SystemAreaWriteEnable(ctx) != 0)
                return false;
            // The whole block goes back, including the words read from the instrument around the
            // chunk.
            return GS08WriteMemoryBlock(ctx, blockAddress, block) == 0;
        });
}

}  // namespace gs08

using namespace gs08;

extern "C" {

GS08API_EXPORT int GS08ReadMemoryBlock(GS08Context* ctx, uint32_t address, void* buffer) {
    if (!ctx || !buffer) return badInput();
    std::uint8_t request[3];
    // The address goes out as 3 little-endian bytes; the reply payload is copied into buffer by
    // Exchange.
    base::packLe24(request, address);
    return Exchange(ctx, CMD_READ_BLOCK, request, buffer);
}

GS08API_EXPORT int GS08WriteMemoryBlock(GS08Context* ctx, uint32_t address, const void* buffer) {
    if (!ctx || !buffer) return badInput();
    // 3 address bytes followed by one full block of data.
    std::uint8_t request[3 + BLOCK_WORDS * 2];
    base::packLe24(request, address);
    std::memcpy(request + 3, buffer, BLOCK_WORDS * 2);
    return Exchange(ctx, CMD_WRITE_BLOCK, request, nullptr);
}

GS08API_EXPORT int GS08SystemAreaWriteEnable(GS08Context* ctx) {
    if (!ctx) return badInput();
    // The request payload is the service token as it stands.
    return Exchange(ctx, CMD_WRITE_ENABLE, gs08proto::SERVICE_TOKEN, nullptr);
}

GS08API_EXPORT int GS08CopyMemory(GS08Context* ctx, uint32_t source, uint32_t destination,
                                  int count) {
    if (!ctx || count < 0 || count > 0xFFFF) return badInput();
    // Source and destination as 3 little-endian bytes each, then the count as 2.
    std::uint8_t request[8];
    base::packLe24(request, source);
    base::packLe24(request + 3, destination);
    base::packLe16(request + 6, count);
    return Exchange(ctx, CMD_COPY, request, nullptr);
}

GS08API_EXPORT int GS08ReadMemoryRandom(GS08Context* ctx, uint32_t address, int count,
                                        uint16_t* words, GS08ProgressCallback callback) {
    // A count of 0 needs no buffer; negative counts are refused.
    if (!ctx || count < 0 || (count > 0 && !words)) return badInput();
    return readRandom(ctx, address & ADDRESS_MASK, static_cast<std::uint32_t>(count), words,
                      callback);
}

GS08API_EXPORT int GS08WriteMemoryRandom(GS08Context* ctx, uint32_t address, int count,
                                         const uint16_t* words, GS08ProgressCallback callback) {
    if (!ctx || count < 0 || (count > 0 && !words)) return badInput();
    // Protected blocks get no write enable on this path.
    return writeRandom(ctx, address & ADDRESS_MASK, static_cast<std::uint32_t>(count), words,
                       callback, false);
}

GS08API_EXPORT int GS08LoadRAMFromEEPROM(GS08Context* ctx, uint32_t eepromAddress,
                                         uint32_t ramAddress, int count) {
    // EEPROM addresses are masked into the EEPROM size and placed after EEPROM_BASE; RAM addresses
    // are used from 0 after masking.
    return copyChecked(ctx, EEPROM_BASE + (eepromAddress & EEPROM_ADDRESS_MASK),
                       ramAddress & RAM_ADDRESS_MASK, count);
}

GS08API_EXPORT int GS08SaveRAMToEEPROM(GS08Context* ctx, uint32_t ramAddress,
                                       uint32_t eepromAddress, int count) {
    return copyChecked(ctx, ramAddress & RAM_ADDRESS_MASK,
                       EEPROM_BASE + (eepromAddress & EEPROM_ADDRESS_MASK), count);
}

// Each reads the module's whole region into its image in the context.
GS08API_EXPORT int GS08ReadMModuleEEPROM(GS08Context* ctx) { return readModule(ctx, M_REGION); }
GS08API_EXPORT int GS08ReadUModuleEEPROM(GS08Context* ctx) { return readModule(ctx, U_REGION); }
GS08API_EXPORT int GS08ReadIModuleEEPROM(GS08Context* ctx) { return readModule(ctx, I_REGION); }
GS08API_EXPORT int GS08ReadAModuleEEPROM(GS08Context* ctx) { return readModule(ctx, A_REGION); }
// Each writes the module's image from the context back to the instrument, including its protected
// words.
GS08API_EXPORT int GS08WriteMModuleEEPROM(GS08Context* ctx) { return writeModule(ctx, M_REGION); }
GS08API_EXPORT int GS08WriteUModuleEEPROM(GS08Context* ctx) { return writeModule(ctx, U_REGION); }
GS08API_EXPORT int GS08WriteIModuleEEPROM(GS08Context* ctx) { return writeModule(ctx, I_REGION); }
GS08API_EXPORT int GS08WriteAModuleEEPROM(GS08Context* ctx) { return writeModule(ctx, A_REGION); }

GS08API_EXPORT int GS08ReadCoeffFromEEPROM(GS08Context* ctx) {
    if (!ctx) return badInput();
    std::uint16_t words[COEFF_STORE_BYTES / 2];
    // The system area is read as words into a buffer of the store's size.
    const int r = readRandom(ctx, SYSTEM_AREA_BASE, SYSTEM_AREA_WORDS, words, nullptr);
    if (r != 0) return r;
    std::uint8_t image[COEFF_STORE_BYTES];
    std::memcpy(image, words, sizeof image);
    // XMODEM CRC over all bytes but the last two, compared with the little-endian CRC stored in
    // those two.
    if (base::crc16Xmodem(image, COEFF_STORE_BYTES - 2) !=
        base::unpackLe16(image + COEFF_STORE_BYTES - 2)) {
        // On a mismatch the context's coefficients stay as they were.
        setMessage(text::CRC_ERROR);
        return -1;
    }
    std::memcpy(static_cast<void*>(&ctx->coeffs), image, sizeof(GS08Coeffs));
    return 0;
}

GS08API_EXPORT int GS08WriteCoeffToEEPROM(GS08Context* ctx) {
    if (!ctx) return badInput();
    // Zero-filled, so the bytes between the coefficients and the CRC are written as zeros.
    std::uint8_t image[COEFF_STORE_BYTES] = {};
    std::memcpy(image, static_cast<const void*>(&ctx->coeffs), sizeof(GS08Coeffs));
    // A NaN or an infinity in the store would poison every later correction.
    for (std::size_t k = 0; k < sizeof(GS08Coeffs) / sizeof(double); ++k) {
        double v;
        std::memcpy(&v, image + k * sizeof v, sizeof v);
        if (!std::isfinite(v)) return badInput();
    }
    base::packLe16(image + COEFF_STORE_BYTES - 2, base::crc16Xmodem(image, COEFF_STORE_BYTES - 2));
    // Whole blocks only, each preceded by its own write enable; a failure midway leaves the
    // earlier blocks already written.
    for (std::uint32_t i = 0; i < COEFF_STORE_BYTES / (BLOCK_WORDS * 2); ++i) {
        if (GS08SystemAreaWriteEnable(ctx) != 0) return -1;
        if (GS08WriteMemoryBlock(ctx, SYSTEM_AREA_BASE + BLOCK_WORDS * i,
                                 image + BLOCK_WORDS * 2 * i) != 0)
            return -1;
    }
    return 0;
}

GS08API_EXPORT int GS08UnpackSerialNumber(const uint8_t* packed, char* textBuffer) {
    if (!packed || !textBuffer) return -1;
    // Without the marker the text is empty and the call still succeeds.
    if (packed[1] != SERIAL_MARKER) {
        textBuffer[0] = '\0';
        return 0;
    }
    const std::uint32_t number = base::unpackLe32(packed + 2);
    // Example: prefix 3 with number 42 gives "3N000042"; the buffer must hold
    // GS08_SERIAL_TEXT_SIZE bytes.
    std::snprintf(textBuffer, GS08_SERIAL_TEXT_SIZE, "%iN%06li", static_cast<int>(packed[0]),
                  static_cast<long>(number & 0xFFFFF));
    return 0;
}

GS08API_EXPORT int GS08PackSerialNumber(const char* textBuffer, uint8_t* packed) {
    if (!textBuffer || !packed) return -1;
    unsigned prefix = 0;
    unsigned long number = 0;
    // Digits, exactly one n or N, digits: "3n42" gives prefix 3 and number 42; anything after the
    // number is ignored.
    if (std::sscanf(textBuffer, "%u%*1[nN]%lu", &prefix, &number) != 2) return -1;
    // Only numbers that unpack to themselves are accepted.
    if (prefix > 255 || number >= SERIAL_NUMBER_LIMIT) return -1;
    packed[0] = static_cast<std::uint8_t>(prefix);
    packed[1] = SERIAL_MARKER;
    base::packLe32(packed + 2, static_cast<std::uint32_t>(number));
    return 0;
}

// The text comes from the context's image, so it shows the last module read or set, not the
// instrument directly.
GS08API_EXPORT int GS08GetMModuleSerialNumber(GS08Context* ctx, char* t) {
    return getSerial(ctx, M_REGION, t);
}
GS08API_EXPORT int GS08GetUModuleSerialNumber(GS08Context* ctx, char* t) {
    return getSerial(ctx, U_REGION, t);
}
GS08API_EXPORT int GS08GetIModuleSerialNumber(GS08Context* ctx, char* t) {
    return getSerial(ctx, I_REGION, t);
}
GS08API_EXPORT int GS08GetAModuleSerialNumber(GS08Context* ctx, char* t) {
    return getSerial(ctx, A_REGION, t);
}
// Each changes only the context's image; writing that module's EEPROM sends it to the instrument.
GS08API_EXPORT int GS08SetMModuleSerialNumber(GS08Context* ctx, const char* t) {
    return setSerial(ctx, M_REGION, t);
}
GS08API_EXPORT int GS08SetUModuleSerialNumber(GS08Context* ctx, const char* t) {
    return setSerial(ctx, U_REGION, t);
}
GS08API_EXPORT int GS08SetIModuleSerialNumber(GS08Context* ctx, const char* t) {
    return setSerial(ctx, I_REGION, t);
}
GS08API_EXPORT int GS08SetAModuleSerialNumber(GS08Context* ctx, const char* t) {
    return setSerial(ctx, A_REGION, t);
}

}  // extern "C"
