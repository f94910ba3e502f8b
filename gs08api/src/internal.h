// Internals shared by the library's source files. Nothing here is exported.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "gs08api.h"
#include "gs08protocol/gs08_protocol.h"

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
using gs08proto::CMD_COPY;
using gs08proto::CMD_GET_CONFIG;
using gs08proto::CMD_GET_DATA;
using gs08proto::CMD_READ_BLOCK;
using gs08proto::CMD_SET_CONFIG;
using gs08proto::CMD_TEST;
using gs08proto::CMD_WRITE_BLOCK;
using gs08proto::CMD_WRITE_ENABLE;

constexpr int WRITE_TIMEOUT_MS = 100;
constexpr int OPEN_SETTLE_MS = 400;

// One request/reply transaction. `reply` receives rx-3 payload bytes, and only from a complete
// reply with a correct checksum.
int Exchange(GS08Context* ctx, int code, const void* request, void* reply);

// ---- Memory helpers shared with the memory test ---------------------------------------------
constexpr std::uint32_t ADDRESS_MASK = 0xFFFFFF;
using gs08proto::BLOCK_WORDS;
constexpr std::uint32_t BLOCK_MASK = 0xFFFF80;

// Sends a progress text to the callback, if any; returns its answer (0 without a callback).
int progress(GS08ProgressCallback callback, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
// The abort path shared by the long operations: sets the message and tells the callback.
void reportAbort(GS08ProgressCallback callback);

// Reads or writes any word range by whole blocks. On abort returns the callback's nonzero
// answer. With enableProtected, every block write that touches a write-protected range is
// preceded by the write enable.
int readRandom(GS08Context* ctx, std::uint32_t address, std::uint32_t count, std::uint16_t* words,
               GS08ProgressCallback callback);
int writeRandom(GS08Context* ctx, std::uint32_t address, std::uint32_t count,
                const std::uint16_t* words, GS08ProgressCallback callback, bool enableProtected);
bool blockTouchesProtected(std::uint32_t blockAddress);

// ---- Conversions shared with the calibrations ----------------------------------------------
std::uint16_t FDACValueToCode(const GS08Context* ctx, double value, int units);
double FDACCodeToValue(const GS08Context* ctx, std::uint16_t code, int units);
std::uint16_t SDACValueToCode(const GS08Context* ctx, double value, int units);
double SDACCodeToValue(const GS08Context* ctx, int units);

}  // namespace gs08
