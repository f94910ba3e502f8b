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

// The text's characters are atomics read and written relaxed: a reader may copy them while a
// writer changes them (the sequence check then throws the copy away), and that must not be a
// data race.
struct Slot {
    std::atomic<unsigned> sequence{0};  // odd while the text is being written
    std::atomic<char> text[MESSAGE_BUFFER_SIZE];
};

Slot g_slots[MESSAGE_SLOTS];
std::atomic<unsigned> g_nextSlot{0};
// Either a constant text of the library or one of g_slots.
std::atomic<const void*> g_message{nullptr};

const Slot* slotAt(const void* published) {
    for (const Slot& slot : g_slots)
        if (published == &slot) return &slot;
    return nullptr;
}

void copyText(char* to, const Slot& slot) {
    for (std::size_t i = 0; i < MESSAGE_BUFFER_SIZE; ++i)
        to[i] = slot.text[i].load(std::memory_order_relaxed);
}

}  // namespace

void setMessage(const char* constantText) {
    g_message.store(constantText, std::memory_order_release);
}

const char* formatMessage(const char* format, ...) {
    char local[MESSAGE_BUFFER_SIZE];
    va_list args;
    va_start(args, format);
    std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    Slot& slot = g_slots[g_nextSlot.fetch_add(1, std::memory_order_relaxed) % MESSAGE_SLOTS];
    slot.sequence.fetch_add(1, std::memory_order_acq_rel);
    std::atomic_thread_fence(std::memory_order_release);
    for (std::size_t i = 0, n = std::strlen(local) + 1; i < n; ++i)
        slot.text[i].store(local[i], std::memory_order_relaxed);
    slot.sequence.fetch_add(1, std::memory_order_release);
    g_message.store(&slot, std::memory_order_release);
    // The caller gets what it wrote, whoever publishes next.
    thread_local char written[MESSAGE_BUFFER_SIZE];
    std::memcpy(written, local, sizeof written);
    return written;
}

const char* message() {
    thread_local char copy[MESSAGE_BUFFER_SIZE];
    for (;;) {
        const void* published = g_message.load(std::memory_order_acquire);
        const Slot* slot = slotAt(published);
        if (!slot) return static_cast<const char*>(published);
        const unsigned before = slot->sequence.load(std::memory_order_acquire);
        if (before & 1u) continue;
        copyText(copy, *slot);
        std::atomic_thread_fence(std::memory_order_acquire);
        if (slot->sequence.load(std::memory_order_relaxed) == before) {
            copy[MESSAGE_BUFFER_SIZE - 1] = '\0';
            return copy;
        }
    }
}

}  // namespace gs08

extern "C" GS08API_EXPORT const char* GS08GetAPIMessage(void) { return gs08::message(); }
