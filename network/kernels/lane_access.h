#pragma once

// Loading and storing lanes, and how many doubles a lane type holds, for kernels written once
// over V. A vector lane type provides kWidth, load and store itself; double is given them here.

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

template <class V>
struct LaneAccess {
  static constexpr int kWidth = V::kWidth;
  static V load(const double* p) { return V::load(p); }
  static void store(double* p, V v) { v.store(p); }
};

template <>
struct LaneAccess<double> {
  static constexpr int kWidth = 1;
  static double load(const double* p) { return *p; }
  static void store(double* p, double v) { *p = v; }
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

}  // namespace
}  // namespace oscnet::lanes
