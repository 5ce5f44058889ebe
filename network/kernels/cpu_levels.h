#pragma once

// Which instruction-set levels this processor, and its operating system, can run.

namespace oscnet::kernels {

/// One bit, 1 << Level, for each level built into the library that this processor can run:
/// baseline always; avx2 with AVX2, FMA and the AVX state saved by the operating system; avx512
/// with that and AVX-512F and the AVX-512 state saved; neon on aarch64. Asks the processor
/// every time: cache the answer.
unsigned detect_levels();

}  // namespace oscnet::kernels
