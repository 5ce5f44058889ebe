// The AVX2 level, compiled with -mavx2 -mfma: run only where the processor and the operating
// system support both.

#include "network/kernels/lanes_avx2.h"
#include "network/kernels/level_table.h"
#include "network/kernels/level_tables.h"

namespace oscnet::kernels {
namespace {

// Twelve accumulators of the sixteen registers, two for a term's rows, one for its broadcast.
using Avx2Tiling = Tiling<lanes::Avx2, 2, 6, 256, 192>;

constexpr KernelTable kAvx2 = make_table<Avx2Tiling>(Level::avx2, "avx2");

}  // namespace

const KernelTable& avx2_table() {
  return kAvx2;
}

}  // namespace oscnet::kernels
