#pragma once

// A function of one double, written once over the lane type, applied along arrays: whole vectors
// first, then the last few doubles one at a time through the scalar form, which gives the same
// bits.

#include "network/kernels/kernel_table.h"
#include "network/kernels/lane_access.h"

namespace oscnet::kernels {
namespace {

/// F has `template <class V> static V apply(V x)`.
template <class V, class F>
void map_elements(const double* in, double* out, Index count) {
  constexpr Index kWidth = lanes::width_of<V>;
  Index i = 0;
  for (; i + kWidth <= count; i += kWidth) {
    lanes::store(out + i, F::apply(lanes::load<V>(in + i)));
  }
  for (; i < count; ++i) out[i] = F::apply(in[i]);
}

}  // namespace
}  // namespace oscnet::kernels
