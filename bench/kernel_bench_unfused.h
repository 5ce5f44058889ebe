// The kernels of each level again with every term's multiply and add rounded separately, for the
// benchmarks alone: they show what the fused multiply-add costs or saves, and do not give the
// library's bits.
#pragma once

#include "network/kernels/kernel_table.h"

namespace oscnet_bench {

/// A level's table with separate multiply and add, or null where the level is not on this
/// processor or has no such build here.
const oscnet::kernels::KernelTable* unfused_table_for(oscnet::kernels::Level level);

const oscnet::kernels::KernelTable& unfused_baseline_table();
const oscnet::kernels::KernelTable& unfused_avx2_table();
const oscnet::kernels::KernelTable& unfused_avx512_table();

namespace {

/// a * b + c, rounded twice. Internal, like everything compiled for a level's flags.
struct SeparateMultiplyAdd {
  template <class V>
  static V apply(V a, V b, V c) {
    return a * b + c;
  }
};

}  // namespace

}  // namespace oscnet_bench
