#pragma once

// The sums of a matrix's columns: a bias's gradient over a batch.

#include "network/kernels/kernel_table.h"

namespace oscnet::kernels {
namespace {

/// s(j) = (((+0.0 + G(0,j)) + G(1,j)) + ...), eight columns at a time so that the additions of
/// different columns overlap.
inline void column_sums(const double* G, double* s, Index r, Index u) {
  constexpr Index kGroup = 8;
  Index j = 0;
  for (; j + kGroup <= u; j += kGroup) {
    const double* g = G + j * r;
    double acc[kGroup] = {};
    for (Index i = 0; i < r; ++i) {
#pragma GCC unroll 8
      for (Index c = 0; c < kGroup; ++c) acc[c] = acc[c] + g[i + c * r];
    }
#pragma GCC unroll 8
    for (Index c = 0; c < kGroup; ++c) s[j + c] = acc[c];
  }
  for (; j < u; ++j) {
    const double* g = G + j * r;
    double acc = 0.0;
    for (Index i = 0; i < r; ++i) acc = acc + g[i];
    s[j] = acc;
  }
}

}  // namespace
}  // namespace oscnet::kernels
