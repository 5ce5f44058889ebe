#pragma once

// A wide level's kernels return to code built for the baseline, whose SSE instructions each pay
// a penalty while the upper halves of the vector registers are dirty (a tiny network's Adagrad
// step took three times as long). GCC 12 leaves them dirty when a kernel's last call passed a
// vector by value, so every entry of a level's table clears them itself on the way out.

#include <type_traits>

#if defined(__AVX__)
#include <immintrin.h>
#endif

namespace oscnet::kernels {
namespace {

inline void clear_upper_state() {
#if defined(__AVX__)
  _mm256_zeroupper();
#endif
}

template <auto F>
struct LeavesUpperClean;

/// `call` is F, followed by the clearing of the upper halves; on levels without them it is F.
template <class R, class... A, R (*F)(A...)>
struct LeavesUpperClean<F> {
  static R call(A... a) {
    if constexpr (std::is_void_v<R>) {
      F(a...);
      clear_upper_state();
    } else {
      const R result = F(a...);
      clear_upper_state();
      return result;
    }
  }
};

}  // namespace
}  // namespace oscnet::kernels
