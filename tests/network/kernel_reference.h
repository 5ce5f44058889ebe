// What the kernels are held against: the products written as the plainest loops, each
// coefficient one std::fma chain from +0.0 in index order, and inputs with hostile values in them.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "network/kernels/kernel_dispatch.h"
#include "network/kernels/kernel_table.h"

namespace oscnet::kernels {

// Test names and failures show the level by name.
inline void PrintTo(Level level, std::ostream* out) {
  *out << level_name(level);
}

namespace testing {

using Matrix = std::vector<double>;  // column-major

inline Matrix reference_forward(const Matrix& X, const Matrix& W, Index r, Index n, Index u) {
  Matrix Y(static_cast<std::size_t>(r * u));
  for (Index i = 0; i < r; ++i) {
    for (Index j = 0; j < u; ++j) {
      double acc = +0.0;
      for (Index k = 0; k < n; ++k) acc = std::fma(X[i + k * r], W[k + j * n], acc);
      Y[i + j * r] = acc;
    }
  }
  return Y;
}

inline Matrix reference_input_gradient(const Matrix& G, const Matrix& W, Index r, Index n,
                                       Index u) {
  Matrix D(static_cast<std::size_t>(r * n));
  for (Index i = 0; i < r; ++i) {
    for (Index k = 0; k < n; ++k) {
      double acc = +0.0;
      for (Index j = 0; j < u; ++j) acc = std::fma(G[i + j * r], W[k + j * n], acc);
      D[i + k * r] = acc;
    }
  }
  return D;
}

inline Matrix reference_weight_gradient(const Matrix& X, const Matrix& G, Index r, Index n,
                                        Index u) {
  Matrix dW(static_cast<std::size_t>(n * u));
  for (Index k = 0; k < n; ++k) {
    for (Index j = 0; j < u; ++j) {
      double acc = +0.0;
      for (Index i = 0; i < r; ++i) acc = std::fma(X[i + k * r], G[i + j * r], acc);
      dW[k + j * n] = acc;
    }
  }
  return dW;
}

inline Matrix reference_column_sums(const Matrix& G, Index r, Index u) {
  Matrix s(static_cast<std::size_t>(u));
  for (Index j = 0; j < u; ++j) {
    double acc = +0.0;
    for (Index i = 0; i < r; ++i) acc = acc + G[i + j * r];
    s[j] = acc;
  }
  return s;
}

inline std::uint64_t bits_of(double x) {
  std::uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

inline double from_bits(std::uint64_t b) {
  double x;
  std::memcpy(&x, &b, sizeof x);
  return x;
}

/// Equal bits, or both NaN: which NaN comes out is the processor's choice.
inline bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || bits_of(a) == bits_of(b);
}

/// The first index where the two differ, or -1.
inline Index first_difference(const Matrix& a, const Matrix& b, Index count) {
  for (Index i = 0; i < count; ++i) {
    if (!same(a[i], b[i])) return i;
  }
  return -1;
}

inline std::string describe(double x) {
  char text[64];
  std::snprintf(text, sizeof text, "%.17g (0x%016llx)", x,
                static_cast<unsigned long long>(bits_of(x)));
  return text;
}

/// Values that break careless arithmetic: NaNs of both signs and another payload, infinities,
/// signed zeros, subnormals, the extremes of the normal range.
inline std::vector<double> hostile_values() {
  const double inf = std::numeric_limits<double>::infinity();
  return {std::numeric_limits<double>::quiet_NaN(),
          -std::numeric_limits<double>::quiet_NaN(),
          from_bits(0x7ff8000000000123),
          inf,
          -inf,
          0.0,
          -0.0,
          std::numeric_limits<double>::denorm_min(),
          -std::numeric_limits<double>::denorm_min(),
          3.1e-310,
          -2.5e-317,
          std::numeric_limits<double>::min(),
          -std::numeric_limits<double>::min(),
          std::numeric_limits<double>::max(),
          -std::numeric_limits<double>::max(),
          1e300,
          -1e-300};
}

/// count values, mostly uniform in [-1, 1] (some of them scaled to the edges of the range), a
/// `hostile_share` of them drawn from hostile_values().
inline Matrix random_matrix(std::size_t count, std::mt19937_64& random, double hostile_share) {
  const std::vector<double> hostile = hostile_values();
  std::uniform_real_distribution<double> uniform(-1.0, 1.0);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  std::uniform_int_distribution<std::size_t> pick(0, hostile.size() - 1);
  Matrix m(count);
  for (double& x : m) {
    const double s = share(random);
    if (s < hostile_share) {
      x = hostile[pick(random)];
    } else if (s < 2 * hostile_share) {
      x = uniform(random) * 1e-300;  // products fall into the subnormal range
    } else {
      x = uniform(random);
    }
  }
  return m;
}

}  // namespace testing
}  // namespace oscnet::kernels
