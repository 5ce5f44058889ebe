#pragma once

// A vector of two doubles for tests: every lanes.h operation, lane by lane, and nothing more. A
// kernel that compiles with it uses only those operations (its masks do not convert to bool, so
// no branch can test a lane), and its lanes must give the bits of the double form.

#include "network/kernels/lanes.h"

namespace oscnet::test {

struct TwoLanesMask {
  bool lane[2];
};

struct TwoLanes {
  double lane[2];

  TwoLanes() = default;
  TwoLanes(double x) : lane{x, x} {}
  TwoLanes(double a, double b) : lane{a, b} {}
};

template <class F>
TwoLanes each(TwoLanes a, TwoLanes b, F f) {
  return {f(a.lane[0], b.lane[0]), f(a.lane[1], b.lane[1])};
}

template <class F>
TwoLanesMask compare(TwoLanes a, TwoLanes b, F f) {
  return {{f(a.lane[0], b.lane[0]), f(a.lane[1], b.lane[1])}};
}

template <class F>
TwoLanes each(TwoLanes a, F f) {
  return {f(a.lane[0]), f(a.lane[1])};
}

inline TwoLanes operator+(TwoLanes a, TwoLanes b) {
  return each(a, b, [](double x, double y) { return x + y; });
}
inline TwoLanes operator-(TwoLanes a, TwoLanes b) {
  return each(a, b, [](double x, double y) { return x - y; });
}
inline TwoLanes operator*(TwoLanes a, TwoLanes b) {
  return each(a, b, [](double x, double y) { return x * y; });
}
inline TwoLanes operator/(TwoLanes a, TwoLanes b) {
  return each(a, b, [](double x, double y) { return x / y; });
}
inline TwoLanesMask operator<(TwoLanes a, TwoLanes b) {
  return compare(a, b, [](double x, double y) { return x < y; });
}
inline TwoLanesMask operator<=(TwoLanes a, TwoLanes b) {
  return compare(a, b, [](double x, double y) { return x <= y; });
}
inline TwoLanesMask operator==(TwoLanes a, TwoLanes b) {
  return compare(a, b, [](double x, double y) { return x == y; });
}
inline TwoLanes select(TwoLanesMask m, TwoLanes a, TwoLanes b) {
  return {m.lane[0] ? a.lane[0] : b.lane[0], m.lane[1] ? a.lane[1] : b.lane[1]};
}
inline TwoLanes fma(TwoLanes a, TwoLanes b, TwoLanes c) {
  return {lanes::fma(a.lane[0], b.lane[0], c.lane[0]), lanes::fma(a.lane[1], b.lane[1], c.lane[1])};
}
inline TwoLanes sqrt(TwoLanes a) {
  return each(a, [](double x) { return lanes::sqrt(x); });
}
inline TwoLanes negate(TwoLanes a) {
  return each(a, [](double x) { return lanes::negate(x); });
}
inline TwoLanes abs(TwoLanes a) {
  return each(a, [](double x) { return lanes::abs(x); });
}
inline TwoLanesMask is_nan(TwoLanes a) {
  return {{lanes::is_nan(a.lane[0]), lanes::is_nan(a.lane[1])}};
}
inline TwoLanes pow2i(TwoLanes k) {
  return each(k, [](double x) { return lanes::pow2i(x); });
}
inline TwoLanes exponent_of(TwoLanes x) {
  return each(x, [](double v) { return lanes::exponent_of(v); });
}
inline TwoLanes mantissa_of(TwoLanes x) {
  return each(x, [](double v) { return lanes::mantissa_of(v); });
}
inline TwoLanes round_even(TwoLanes x) {
  return each(x, [](double v) { return lanes::round_even(v); });
}

}  // namespace oscnet::test
