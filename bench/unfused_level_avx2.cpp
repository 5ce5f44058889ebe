// The avx2 level's kernels with separate multiply and add, compiled with the flags of
// network/kernels/level_avx2.cpp and its tiling (the benchmark checks the tiling).
#include "kernel_bench_unfused.h"
#include "network/kernels/lanes_avx2.h"
#include "network/kernels/level_table.h"

namespace oscnet_bench {
namespace {

using namespace oscnet::kernels;

using UnfusedTiling = Tiling<oscnet::lanes::Avx2, 2, 6, 256, 192, SeparateMultiplyAdd>;
constexpr KernelTable kUnfused = make_table<UnfusedTiling>(Level::avx2, "avx2_unfused");

}  // namespace

const KernelTable& unfused_avx2_table() {
  return kUnfused;
}

}  // namespace oscnet_bench
