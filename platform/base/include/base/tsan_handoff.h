// Hand-offs that ThreadSanitizer cannot see. Qt is not built with it: a posted event, a queued
// signal or QThread::wait orders two threads inside the library, where the race checker sees no
// lock and no atomic, so everything the sender wrote before the hand-off looks like a race with the
// receiver's reads. The sender marks the object it hands over with handoffRelease once it wrote the
// last of it and before Qt carries it; the receiver calls handoffAcquire with the same object
// before it reads. They compile to nothing outside ThreadSanitizer builds.
// Only for a hand-off that truly orders the two threads: two threads that touch a value with no
// such hand-off between them need a lock or an atomic, not these.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define BASE_TSAN_HANDOFF 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define BASE_TSAN_HANDOFF 1
#endif
#endif

#ifdef BASE_TSAN_HANDOFF
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#endif

namespace base {

inline void handoffRelease([[maybe_unused]] const void* object) {
#ifdef BASE_TSAN_HANDOFF
    __tsan_release(const_cast<void*>(object));
#endif
}

inline void handoffAcquire([[maybe_unused]] const void* object) {
#ifdef BASE_TSAN_HANDOFF
    __tsan_acquire(const_cast<void*>(object));
#endif
}

// A record that queued signals carry: Qt copies it into the event in the sending thread and the
// receiving thread copies it out again, both through the record's copy constructor. One written
// as `T(const T& o) : first(handedOver(o).first), ... { handoffRelease(this); }` acquires the
// source before reading it and marks the new copy once it is complete.
template <class T>
const T& handedOver(const T& source) {
    handoffAcquire(&source);
    return source;
}

}  // namespace base
