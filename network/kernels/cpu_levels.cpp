#include "network/kernels/cpu_levels.h"

#include "network/kernels/level_tables.h"

#if defined(OSCNET_KERNELS_X86) && (defined(__GNUC__) || defined(__clang__))
#include <cpuid.h>
#endif

namespace oscnet::kernels {
namespace {

constexpr unsigned bit(Level level) {
  return 1u << static_cast<int>(level);
}

#if defined(OSCNET_KERNELS_X86) && (defined(__GNUC__) || defined(__clang__))

// The register state the operating system saves on a context switch (XCR0); xgetbv exists only
// where cpuid reports OSXSAVE, so it is read after that check.
unsigned long long saved_state() {
  unsigned low = 0, high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (static_cast<unsigned long long>(high) << 32) | low;
}

unsigned x86_levels() {
  unsigned levels = bit(Level::baseline);
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return levels;
  const bool fma = (ecx & (1u << 12)) != 0;
  const bool osxsave = (ecx & (1u << 27)) != 0;
  const bool avx = (ecx & (1u << 28)) != 0;
  if (!fma || !osxsave || !avx) return levels;
  const unsigned long long state = saved_state();
  constexpr unsigned long long kAvxState = 0x6;      // SSE and AVX registers
  constexpr unsigned long long kAvx512State = 0xe6;  // and the mask and upper ZMM registers
  if ((state & kAvxState) != kAvxState) return levels;
  if (__get_cpuid_max(0, nullptr) < 7) return levels;
  __cpuid_count(7, 0, eax, ebx, ecx, edx);
  const bool avx2 = (ebx & (1u << 5)) != 0;
  const bool avx512f = (ebx & (1u << 16)) != 0;
  if (!avx2) return levels;
  levels |= bit(Level::avx2);
  if (avx512f && (state & kAvx512State) == kAvx512State) levels |= bit(Level::avx512);
  return levels;
}

#endif

}  // namespace

unsigned detect_levels() {
#if defined(OSCNET_KERNELS_X86) && (defined(__GNUC__) || defined(__clang__))
  return x86_levels();
#elif defined(OSCNET_KERNELS_NEON)
  return bit(Level::baseline) | bit(Level::neon);
#else
  return bit(Level::baseline);
#endif
}

}  // namespace oscnet::kernels
