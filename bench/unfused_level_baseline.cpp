// The baseline level's kernels with separate multiply and add, compiled with the flags of
// network/kernels/level_baseline.cpp and its tiling (the benchmark checks the tiling).
#include "kernel_bench_unfused.h"
#include "network/kernels/lanes_sse2.h"
#include "network/kernels/level_table.h"

namespace oscnet_bench {
namespace {

using namespace oscnet::kernels;

using UnfusedTiling = Tiling<oscnet::lanes::Sse2, 2, 4, 256, 192, SeparateMultiplyAdd>;
constexpr KernelTable kUnfused = make_table<UnfusedTiling>(Level::baseline, "baseline_unfused");

}  // namespace

const KernelTable& unfused_baseline_table() {
  return kUnfused;
}

}  // namespace oscnet_bench
