// The avx512 level's kernels with separate multiply and add, compiled with the flags of
// network/kernels/level_avx512.cpp and its tiling (the benchmark checks the tiling).
#include "kernel_bench_unfused.h"
#include "network/kernels/lanes_avx512.h"
#include "network/kernels/level_table.h"

namespace oscnet_bench {
namespace {

using namespace oscnet::kernels;

using UnfusedTiling = Tiling<oscnet::lanes::Avx512, 3, 8, 256, 192, SeparateMultiplyAdd>;
constexpr KernelTable kUnfused = make_table<UnfusedTiling>(Level::avx512, "avx512_unfused");

}  // namespace

const KernelTable& unfused_avx512_table() {
  return kUnfused;
}

}  // namespace oscnet_bench
