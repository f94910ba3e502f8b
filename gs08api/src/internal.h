// Internals shared by the library's source files. Nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gs08api.h"

namespace gs08 {

// ---- Texts (UTF-8, verbatim) --------------------------------------------------------------
namespace text {
constexpr const char* OPEN_FAILED = "Ошибка открытия интерфейса";
// The open failure with the device and the serial layer's reason (busy, missing, refused).
constexpr const char* OPEN_FAILED_BECAUSE = "Ошибка открытия интерфейса: %s: %s";
constexpr const char* NOT_DETECTED = "Калибратор не обнаружен. Интерфейс закрыт.";
constexpr const char* OPENED = "Интерфейс открыт. Конфигурация считана.";
constexpr const char* CLOSED = "Интерфейс закрыт.";
constexpr const char* NOT_OPEN = "Ошибка!!! Интерфейс закрыт.";
constexpr const char* EXCHANGE_FAILED = "Ошибка обмена с модулем";
constexpr const char* EXCHANGE_STATUS = "Ошибка обмена с модулем: %s %s %s";
constexpr const char* DONE = "Запрос обработан";
constexpr const char* BAD_INPUT = "Ошибка входных параметров";
constexpr const char* OK_LATIN = "Ok";
constexpr const char* OK_CYRILLIC = "Ок.";
constexpr const char* BID_UNSUPPORTED = "BID не поддерживается";
constexpr const char* MID_UNSUPPORTED = "MID не поддерживается";
constexpr const char* ABORTED = "Прервано пользователем";
constexpr const char* CRC_ERROR = "Ошибка контрольной суммы.";
constexpr const char* NO_MEMORY = "Ошибка распределения памяти";
constexpr const char* BAD_INPUT_DOT = "Ошибка входных параметров.";
constexpr const char* READ_PROGRESS = "Чтение памяти. Завершено %.1f%%";
constexpr const char* WRITE_PROGRESS = "Запись памяти. Завершено %.1f%%";
constexpr const char* SERVICE_TOKEN = "GaRdEn_LaMp_RiVeRs";
}  // namespace text

// ---- Last message ---------------------------------------------------------------------------
// Points the last message at a constant text.
void setMessage(const char* constantText);
// Formats into a private buffer, then publishes a finished copy; readers never see a text
// being written. Returns the calling thread's own copy of what it formatted.
const char* formatMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The last message: a constant text, or the calling thread's copy of a formatted one (valid
// until that thread asks again).
const char* message();

// ---- Port ---------------------------------------------------------------------------------
// Device of GS-08 port number n (1..255): the value of the environment variable GS08_PORT<n>
// when it is set and not empty (e.g. GS08_PORT3=/dev/pts/7), else /dev/ttyS<n-1>. Port 0 has no
// default device and gives an empty string unless GS08_PORT0 is set. Reads the environment:
// must not race with setenv().
std::string portDevicePath(int portNumber);

// ---- Wire -----------------------------------------------------------------------------------
struct CommandRow {
    std::uint16_t tx, rx, timeoutMs;
};
constexpr int COMMAND_COUNT = 16;
extern const CommandRow COMMAND_TABLE[COMMAND_COUNT];

constexpr std::uint8_t REQUEST_START = 0xAA;
constexpr int WRITE_TIMEOUT_MS = 100;
constexpr int OPEN_SETTLE_MS = 400;
constexpr std::size_t FRAME_BUFFER_SIZE = 262;  // the longest frame: a block write request

enum Command : int {
    CMD_TEST = 0,
    CMD_GET_CONFIG = 1,
    CMD_SET_CONFIG = 2,
    CMD_GET_DATA = 5,
    CMD_READ_BLOCK = 6,
    CMD_WRITE_BLOCK = 7,
    CMD_COPY = 8,
    CMD_WRITE_ENABLE = 15,
};

std::uint8_t Checksum8(const std::uint8_t* bytes, std::uint16_t count);
std::uint16_t Crc16Update(std::uint16_t crc, std::uint8_t byte);
std::uint16_t Crc16(const std::uint8_t* bytes, std::uint16_t count);

// Command byte: code in the low nibble, its complement in the high nibble.
std::uint8_t commandByte(int code);

// Builds the request frame for `code` into `frame` (FRAME_BUFFER_SIZE bytes); returns its length.
std::size_t buildRequest(int code, const void* request, std::uint8_t* frame);
// True when a reply frame of `size` bytes carries a correct checksum.
bool replyValid(const std::uint8_t* frame, std::size_t size);

// One request/reply transaction. `reply` receives rx-3 payload bytes, and only from a complete
// reply with a correct checksum.
int Exchange(GS08Context* ctx, int code, const void* request, void* reply);

// ---- Memory helpers shared with the memory test ---------------------------------------------
constexpr std::uint32_t ADDRESS_MASK = 0xFFFFFF;
constexpr std::uint32_t BLOCK_WORDS = 128;
constexpr std::uint32_t BLOCK_MASK = 0xFFFF80;

// Sends a progress text to the callback, if any; returns its answer (0 without a callback).
int progress(GS08ProgressCallback callback, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The abort path shared by the long operations: sets the message and tells the callback.
void reportAbort(GS08ProgressCallback callback);

// Reads or writes any word range by whole blocks. On abort returns the callback's nonzero
// answer. With enableProtected, every block write that touches a write-protected range is
// preceded by the write enable.
int readRandom(GS08Context* ctx, std::uint32_t address, std::uint32_t count, std::uint16_t* words,
               GS08ProgressCallback callback);
int writeRandom(GS08Context* ctx, std::uint32_t address, std::uint32_t count, const std::uint16_t* words,
                GS08ProgressCallback callback, bool enableProtected);
bool blockTouchesProtected(std::uint32_t blockAddress);

// ---- Conversions shared with the calibrations ----------------------------------------------
std::uint16_t FDACValueToCode(const GS08Context* ctx, double value, int units);
double FDACCodeToValue(const GS08Context* ctx, std::uint16_t code, int units);
std::uint16_t SDACValueToCode(const GS08Context* ctx, double value, int units);
double SDACCodeToValue(const GS08Context* ctx, int units);

}  // namespace gs08
