// The library-wide last message. Constant texts are published as they are. Formatted texts go
// into the next slot of a ring under a per-slot sequence number; a reader copies the slot into a
// buffer of its own thread and keeps the copy only when no writer touched the slot meanwhile, so
// however slow the reader and however many texts are written meanwhile, it never sees a text
// half written. The copy stays valid until the same thread asks again.
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "internal.h"

namespace gs08 {

namespace {

constexpr std::size_t MESSAGE_BUFFER_SIZE = 512;
constexpr unsigned MESSAGE_SLOTS = 32;

struct Slot {
    std::atomic<unsigned> sequence{0};  // odd while the text is being written
    char text[MESSAGE_BUFFER_SIZE];
};

Slot g_slots[MESSAGE_SLOTS];
std::atomic<unsigned> g_nextSlot{0};
std::atomic<const char*> g_message{nullptr};

Slot* slotHolding(const char* text) {
    for (Slot& slot : g_slots)
        if (text == slot.text) return &slot;
    return nullptr;
}

// Reads the slot's bytes while a writer may be changing them; the sequence check decides
// whether the copy is kept, as in any sequence lock.
void copyRacy(char* to, const Slot& slot) {
    const volatile char* from = slot.text;
    for (std::size_t i = 0; i < MESSAGE_BUFFER_SIZE; ++i) to[i] = from[i];
}

}  // namespace

void setMessage(const char* constantText) { g_message.store(constantText, std::memory_order_release); }

const char* formatMessage(const char* format, ...) {
    char local[MESSAGE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    Slot& slot = g_slots[g_nextSlot.fetch_add(1, std::memory_order_relaxed) % MESSAGE_SLOTS];
    slot.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    volatile char* to = slot.text;
    for (std::size_t i = 0, n = std::strlen(local) + 1; i < n; ++i) to[i] = local[i];
    slot.sequence.fetch_add(1, std::memory_order_release);
    g_message.store(slot.text, std::memory_order_release);
    // The caller gets what it wrote, whoever publishes next.
    thread_local char written[MESSAGE_BUFFER_SIZE];
    std::memcpy(written, local, sizeof written);
    return written;
}

const char* message() {
    thread_local char copy[MESSAGE_BUFFER_SIZE];
    for (;;) {
        const char* text = g_message.load(std::memory_order_acquire);
        const Slot* slot = slotHolding(text);
        if (!slot) return text;
        const unsigned before = slot->sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        copyRacy(copy, *slot);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot->sequence.load(std::memory_order_relaxed) == before) {
            copy[MESSAGE_BUFFER_SIZE - 1] = '\0';
            return copy;
        }
    }
}

}  // namespace gs08

extern "C" GS08API_EXPORT const char* GS08GetAPIMessage(void) { return gs08::message(); }
