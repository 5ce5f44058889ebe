#pragma once

// Each level's table, defined in a translation unit of its own compiled for that level's
// instruction set; only those of the processor family are built, and the build says which with
// OSCNET_KERNELS_X86 or OSCNET_KERNELS_NEON. Callers check the processor before they touch any
// but the baseline.

#include "network/kernels/kernel_table.h"

namespace oscnet::kernels {

const KernelTable& baseline_table();
#if defined(OSCNET_KERNELS_X86)
const KernelTable& avx2_table();
const KernelTable& avx512_table();
#elif defined(OSCNET_KERNELS_NEON)
const KernelTable& neon_table();
#endif

}  // namespace oscnet::kernels
