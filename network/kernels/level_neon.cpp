// The NEON level of aarch64, where NEON is always present.

#include "network/kernels/lanes_neon.h"
#include "network/kernels/level_table.h"
#include "network/kernels/level_tables.h"

namespace oscnet::kernels {
namespace {

// Twenty-four accumulators of the thirty-two registers, four for a term's rows.
using NeonTiling = Tiling<lanes::Neon, 4, 6, 256, 192>;

constexpr KernelTable kNeon = make_table<NeonTiling>(Level::neon, "neon");

}  // namespace

const KernelTable& neon_table() {
  return kNeon;
}

}  // namespace oscnet::kernels
