// The baseline level: SSE2 on x86 (every x86-64 processor has it, and the project asks for it on
// 32-bit x86), plain doubles elsewhere.

#include "network/kernels/level_table.h"
#include "network/kernels/level_tables.h"

#if defined(OSCNET_KERNELS_X86)
#include "network/kernels/lanes_sse2.h"
#endif

namespace oscnet::kernels {
namespace {

#if defined(OSCNET_KERNELS_X86)
using BaselineTiling = Tiling<lanes::Sse2, 2, 4, 256, 192>;
#else
using BaselineTiling = Tiling<double, 4, 4, 256, 192>;
#endif

constexpr KernelTable kBaseline = make_table<BaselineTiling>(Level::baseline, "baseline");

}  // namespace

const KernelTable& baseline_table() {
  return kBaseline;
}

}  // namespace oscnet::kernels
