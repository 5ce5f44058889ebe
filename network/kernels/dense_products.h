#pragma once

// The three products of a dense layer and their scratch, from the blocked driver and the
// one-row forms, for one level's tiling.

#include "network/kernels/dense_blocked.h"
#include "network/kernels/dense_one_row.h"

namespace oscnet::kernels {
namespace {

/// Y (r x u) = X (r x n) W (n x u).
template <class T>
void forward(const double* X, const double* W, double* Y, Index r, Index n, Index u,
             double* scratch) {
  if (r == 1) {
    row_forward<typename T::V, typename T::MultiplyAdd, 2>(X, W, Y, n, u);
    return;
  }
  blocked_product<T>(r, u, n, X, 1, r, W, 1, n, Y, r, scratch);
}

/// D (r x n) = G (r x u) W^T.
template <class T>
void input_gradient(const double* G, const double* W, double* D, Index r, Index n, Index u,
                    double* scratch) {
  if (r == 1) {
    row_input_gradient<typename T::V, typename T::MultiplyAdd, 8>(G, W, D, n, u);
    return;
  }
  blocked_product<T>(r, n, u, G, 1, r, W, n, 1, D, r, scratch);
}

/// dW (n x u) = X^T (n x r) G (r x u).
template <class T>
void weight_gradient(const double* X, const double* G, double* dW, Index r, Index n, Index u,
                     double* scratch) {
  if (r == 1) {
    row_weight_gradient<typename T::V, typename T::MultiplyAdd>(X, G, dW, n, u);
    return;
  }
  blocked_product<T>(n, u, r, X, r, 1, G, 1, r, dW, n, scratch);
}

template <class T>
std::size_t dense_scratch(Index r, Index n, Index u) {
  const std::size_t forward_need = blocked_scratch<T>(r, n);
  const std::size_t input_need = blocked_scratch<T>(r, u);
  const std::size_t weight_need = blocked_scratch<T>(n, r);
  std::size_t most = forward_need > input_need ? forward_need : input_need;
  return most > weight_need ? most : weight_need;
}

}  // namespace
}  // namespace oscnet::kernels
