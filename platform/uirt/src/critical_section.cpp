#include <mutex>

#include "uirt/uirt.h"

struct CriticalSection::Impl {
    std::recursive_mutex
        mutex;  // the owner may enter again, as callers expect of a critical section
};

CriticalSection::CriticalSection() : impl_(new Impl) {}
CriticalSection::~CriticalSection() { delete impl_; }
void CriticalSection::enter() { impl_->mutex.lock(); }
void CriticalSection::leave() { impl_->mutex.unlock(); }
