#include "network/network_mutex.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#endif

namespace oscnet {

#if defined(_WIN32)
static_assert(sizeof(SRWLOCK) == sizeof(void*), "an SRWLOCK is one pointer");

std::uintptr_t NetworkMutex::this_thread() {
  // Thread ids are never 0 on Windows.
  return GetCurrentThreadId();
}

void NetworkMutex::acquire() {
  AcquireSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&slot_));
}

void NetworkMutex::release() {
  ReleaseSRWLockExclusive(reinterpret_cast<PSRWLOCK>(&slot_));
}
#else
std::uintptr_t NetworkMutex::this_thread() {
  // The address of a thread-local object is the thread's own while it lives, and never null.
  thread_local char marker;
  return reinterpret_cast<std::uintptr_t>(&marker);
}

void NetworkMutex::acquire() {
  mutex_.lock();
}

void NetworkMutex::release() {
  mutex_.unlock();
}
#endif

}  // namespace oscnet
