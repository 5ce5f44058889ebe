/*
 * Hands out a level's unfused kernel table, but only where the library's own dispatch also has a
 * table for that level; other levels, and builds without OSCNET_KERNELS_X86, get null.
 */
#include "kernel_bench_unfused.h"

#include "network/kernels/kernel_dispatch.h"

namespace oscnet_bench {

using oscnet::kernels::KernelTable;
using oscnet::kernels::Level;

const KernelTable* unfused_table_for(Level level) {
  if (oscnet::kernels::table_for(level) == nullptr) return nullptr;
  switch (level) {
#if defined(OSCNET_KERNELS_X86)
    case Level::baseline:
      return &unfused_baseline_table();
    case Level::avx2:
      return &unfused_avx2_table();
    case Level::avx512:
      return &unfused_avx512_table();
#endif
    default:
      return nullptr;
  }
}

}  // namespace oscnet_bench
