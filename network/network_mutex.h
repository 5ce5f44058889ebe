#pragma once

// std::lock_guard, and std::mutex where the thread model has it.
#include <atomic>
#include <cstdint>
#include <mutex>

namespace oscnet {

/// The lock of one network, usable with std::lock_guard. A thread that holds it may take it
/// again (a fit's progress callback reads the network it is fitting), and must release it as
/// often. MinGW's default thread model has no std::mutex, so Windows builds take a slim
/// reader/writer lock of the system's instead.
class NetworkMutex {
 public:
  NetworkMutex() = default;
  NetworkMutex(const NetworkMutex&) = delete;
  NetworkMutex& operator=(const NetworkMutex&) = delete;

  void lock() {
    const std::uintptr_t self = this_thread();
    // Only this thread can have written its own id here, so a stale read cannot match it.
    if (owner_.load(std::memory_order_relaxed) == self) {
      ++depth_;
      return;
    }
    acquire();
    owner_.store(self, std::memory_order_relaxed);
    depth_ = 1;
  }

  void unlock() {
    if (--depth_ > 0) return;
    owner_.store(kNoOwner, std::memory_order_relaxed);
    release();
  }

 private:
  static constexpr std::uintptr_t kNoOwner = 0;
  // A number for the calling thread, never kNoOwner.
  static std::uintptr_t this_thread();
  void acquire();
  void release();

  std::atomic<std::uintptr_t> owner_{kNoOwner};
  int depth_ = 0;  // touched only by the owner
#if defined(_WIN32)
  void* slot_ = nullptr;  // an SRWLOCK, which is one pointer initialised to null
#else
  std::mutex mutex_;
#endif
};

}  // namespace oscnet
