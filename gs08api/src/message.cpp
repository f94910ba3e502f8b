// The library-wide last message. Constant texts are published as they are; formatted texts are
// written into a private buffer first and then copied into the next slot of a ring, and only
// then published, so a reader on another thread never sees a text half written.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace gs08 {

namespace {

constexpr std::size_t MESSAGE_BUFFER_SIZE = 512;
constexpr unsigned MESSAGE_SLOTS = 32;

char g_slots[MESSAGE_SLOTS][MESSAGE_BUFFER_SIZE];
std::atomic<unsigned> g_nextSlot{0};
std::atomic<const char*> g_message{nullptr};

}  // namespace

void setMessage(const char* constantText) { g_message.store(constantText, std::memory_order_release); }

const char* formatMessage(const char* format, ...) {
    char local[MESSAGE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    char* slot = g_slots[g_nextSlot.fetch_add(1, std::memory_order_relaxed) % MESSAGE_SLOTS];
    std::memcpy(slot, local, std::strlen(local) + 1);
    g_message.store(slot, std::memory_order_release);
    return slot;
}

const char* message() { return g_message.load(std::memory_order_acquire); }

}  // namespace gs08

extern "C" GS08API_EXPORT const char* GS08GetAPIMessage(void) { return gs08::message(); }
