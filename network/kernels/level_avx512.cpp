// The AVX-512 level, compiled with -mavx512f -mavx2 -mfma: run only where the processor has
// AVX-512F and the operating system saves the AVX-512 registers.

#include "network/kernels/lanes_avx512.h"
#include "network/kernels/level_table.h"
#include "network/kernels/level_tables.h"

namespace oscnet::kernels {
namespace {

// Twenty-four accumulators of the thirty-two registers, three for a term's rows; the broadcast
// of W's coefficient folds into the multiply-add.
using Avx512Tiling = Tiling<lanes::Avx512, 3, 8, 256, 192>;

constexpr KernelTable kAvx512 = make_table<Avx512Tiling>(Level::avx512, "avx512");

}  // namespace

const KernelTable& avx512_table() {
  return kAvx512;
}

}  // namespace oscnet::kernels
