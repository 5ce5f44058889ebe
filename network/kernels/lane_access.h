#pragma once

// Loading and storing lanes, and how many doubles a lane type holds, for kernels written once
// over V. A vector lane type provides kWidth, load, store and load_transposed itself; double is
// given them here.
//
//   load_transposed(w, stride, rows)  rows[i] holds w[i + c * stride] in lane c: a square block
//                                     of kWidth columns, each contiguous, turned into rows
//   load_strided(p, stride)           lane c holds p[c * stride]

#include <cstddef>

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

template <class V>
struct LaneAccess {
  static constexpr int kWidth = V::kWidth;
  static V load(const double* p) { return V::load(p); }
  static void store(double* p, V v) { v.store(p); }
  static void load_transposed(const double* w, std::ptrdiff_t stride, V* rows) {
    V::load_transposed(w, stride, rows);
  }
  static V load_strided(const double* p, std::ptrdiff_t stride) {
    double lanes[kWidth];
    for (int c = 0; c < kWidth; ++c) lanes[c] = p[c * stride];
    return V::load(lanes);
  }
};

template <>
struct LaneAccess<double> {
  static constexpr int kWidth = 1;
  static double load(const double* p) { return *p; }
  static void store(double* p, double v) { *p = v; }
  static void load_transposed(const double* w, std::ptrdiff_t, double* rows) { rows[0] = w[0]; }
  static double load_strided(const double* p, std::ptrdiff_t) { return *p; }
};

template <class V>
constexpr int width_of = LaneAccess<V>::kWidth;

template <class V>
V load(const double* p) {
  return LaneAccess<V>::load(p);
}

template <class V>
void store(double* p, V v) {
  LaneAccess<V>::store(p, v);
}

template <class V>
void load_transposed(const double* w, std::ptrdiff_t stride, V* rows) {
  LaneAccess<V>::load_transposed(w, stride, rows);
}

template <class V>
V load_strided(const double* p, std::ptrdiff_t stride) {
  return LaneAccess<V>::load_strided(p, stride);
}

}  // namespace
}  // namespace oscnet::lanes
