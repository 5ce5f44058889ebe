#pragma once

// Products of a single row. With one row nothing can be shared across rows, so the products go
// straight to W with no packing: the input gradient and the weight gradient run along W's
// columns, which are contiguous. The forward product wants W's rows across its lanes instead:
// it turns square blocks of W around in registers as it loads them.

#include "network/kernels/dense_blocked.h"
#include "network/kernels/kernel_table.h"
#include "network/kernels/lane_access.h"

namespace oscnet::kernels {
namespace {

using lanes::fma;
using lanes::load;
using lanes::store;
using lanes::width_of;

/// y(j) = fma chain over k of x(k) W(k,j), four columns' chains side by side.
template <class MA>
void row_forward_by_columns(const double* x, const double* W, double* y, Index n, Index u) {
  Index j = 0;
  for (; j + 4 <= u; j += 4) {
    const double* w0 = W + j * n;
    const double* w1 = w0 + n;
    const double* w2 = w1 + n;
    const double* w3 = w2 + n;
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    for (Index k = 0; k < n; ++k) {
      const double xk = x[k];
      s0 = MA::apply(xk, w0[k], s0);
      s1 = MA::apply(xk, w1[k], s1);
      s2 = MA::apply(xk, w2[k], s2);
      s3 = MA::apply(xk, w3[k], s3);
    }
    y[j] = s0;
    y[j + 1] = s1;
    y[j + 2] = s2;
    y[j + 3] = s3;
  }
  for (; j < u; ++j) {
    const double* w = W + j * n;
    double s = 0.0;
    for (Index k = 0; k < n; ++k) s = MA::apply(x[k], w[k], s);
    y[j] = s;
  }
}

/// y(j) = fma chain over k of x(k) W(k,j), for G lanes of columns from column j: each block of
/// width_of<V> terms turned into rows of W, its terms added one after another in index order.
template <class V, class MA, int G>
void row_forward_columns(const double* x, const double* W, double* y, Index n, Index j) {
  constexpr Index kWidth = width_of<V>;
  V acc[G];
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) acc[g] = V(0.0);
  Index k = 0;
  for (; k + kWidth <= n; k += kWidth) {
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      V rows[kWidth];
      lanes::load_transposed(W + k + (j + g * kWidth) * n, n, rows);
#pragma GCC unroll 8
      for (Index i = 0; i < kWidth; ++i) acc[g] = MA::apply(V(x[k + i]), rows[i], acc[g]);
    }
  }
  for (; k < n; ++k) {
#pragma GCC unroll 8
    for (int g = 0; g < G; ++g) {
      const V row = lanes::load_strided<V>(W + k + (j + g * kWidth) * n, n);
      acc[g] = MA::apply(V(x[k]), row, acc[g]);
    }
  }
#pragma GCC unroll 8
  for (int g = 0; g < G; ++g) store(y + j + g * kWidth, acc[g]);
}

/// y = x W for one row: G vectors of columns at a time so that G chains overlap, then single
/// vectors, then the last columns one by one. Fewer inputs than a vector holds leave nothing to
/// turn around in registers: then every column is a plain chain.
template <class V, class MA, int G>
void row_forward(const double* x, const double* W, double* y, Index n, Index u) {
  constexpr Index kWidth = width_of<V>;
  if (n < kWidth) {
    row_forward_by_columns<MA>(x, W, y, n, u);
    return;
  }
  Index j = 0;
  for (; j + G * kWidth <= u; j += G * kWidth) row_forward_columns<V, MA, G>(x, W, y, n, j);
  for (; j + kWidth <= u; j += kWidth) row_forward_columns<V, MA, 1>(x, W, y, n, j);
  if (j < u) row_forward_by_columns<MA>(x, W + j * n, y + j, n, u - j);
}

/// d(k) = fma chain over j of g(j) W(k,j): T vectors of k at a time, each term a column's
/// contiguous run.
template <class V, class MA, int T>
void row_input_gradient_block(const double* g, const double* W, double* d, Index n, Index u,
                              Index k0) {
  constexpr int kWidth = width_of<V>;
  V acc[T];
#pragma GCC unroll 8
  for (int t = 0; t < T; ++t) acc[t] = V(0.0);
  for (Index j = 0; j < u; ++j) {
    const V gj(g[j]);
    const double* w = W + k0 + j * n;
#pragma GCC unroll 8
    for (int t = 0; t < T; ++t) acc[t] = MA::apply(gj, load<V>(w + t * kWidth), acc[t]);
  }
#pragma GCC unroll 8
  for (int t = 0; t < T; ++t) store(d + k0 + t * kWidth, acc[t]);
}

template <class V, class MA, int T>
void row_input_gradient(const double* g, const double* W, double* d, Index n, Index u) {
  constexpr Index kWidth = width_of<V>;
  Index k = 0;
  for (; k + T * kWidth <= n; k += T * kWidth) row_input_gradient_block<V, MA, T>(g, W, d, n, u, k);
  for (; k + kWidth <= n; k += kWidth) row_input_gradient_block<V, MA, 1>(g, W, d, n, u, k);
  for (; k < n; ++k) row_input_gradient_block<double, MA, 1>(g, W, d, n, u, k);
}

/// dW(k,j) = fma(x(k), g(j), +0.0): the one term of each chain.
template <class V, class MA>
void row_weight_gradient(const double* x, const double* g, double* dW, Index n, Index u) {
  constexpr Index kWidth = width_of<V>;
  for (Index j = 0; j < u; ++j) {
    const V gj(g[j]);
    double* out = dW + j * n;
    Index k = 0;
    for (; k + kWidth <= n; k += kWidth) store(out + k, MA::apply(load<V>(x + k), gj, V(0.0)));
    for (; k < n; ++k) out[k] = MA::apply(x[k], g[j], 0.0);
  }
}
}  // namespace
}  // namespace oscnet::kernels
