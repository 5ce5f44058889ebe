#pragma once

// log x from the lane operations alone, so that every lane type gives the same bits.
//
// x = 2^e m with m in [sqrt(1/2), sqrt 2], f = m - 1 (exact), and
//   log x = e ln 2 + 2 atanh(s),  s = f / (2 + f),  |s| <= 0.17158,
//   2 atanh(s) = 2s + s z Q(z),   z = s^2,
// Q the minimax polynomial of degree 7 on [0, 0.02944] (scripts/fit-exp-log-polynomials.py), off by
// less than 2^-61 relatively with its coefficients rounded to double. One division: without it, a
// polynomial in f needs about three times the degree for the same accuracy. The rounding error of s
// is recovered exactly with fma and carried as s_lo; e ln 2 is e ln2_hi (exact, ln2_hi has 32 bits)
// plus e ln2_lo; e ln2_hi + 2s is summed with its exact error. What is left to rounding is s z Q
// (at most 1% of the result, about 3 roundings: under 0.03 ulp) and the sum of the small terms
// (under 0.01 ulp): with the last addition's half ulp, the bound is 0.54 ulp. The exact errors come
// from fma, which must round once.

#include <limits>

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

template <class V>
V portable_log(V x) {
  constexpr double kSmallestNormal = 0x1p-1022;
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kSqrt2 = 0x1.6a09e667f3bcdp+0;
  constexpr double kLn2Hi = 0x1.62e42fee00000p-1;  // 32 bits: e ln2_hi is exact
  constexpr double kLn2Lo = 0x1.a39ef35793c76p-33;
  constexpr double kQ[] = {0x1.5555555555555p-1, 0x1.9999999999dffp-2, 0x1.249249242b422p-2,
                           0x1.c71c7258fc9f8p-3, 0x1.745cde35f3d5fp-3, 0x1.3b20ab8108827p-3,
                           0x1.0f5cca4c993c0p-3, 0x1.0f6306417bcfep-3};

  // exponent_of and mantissa_of need a positive normal number: subnormals are scaled up, and
  // every lane that is not a positive finite number works on 1 and is replaced at the end.
  const auto tiny = x < kSmallestNormal;
  V normal = select(tiny, x * 0x1p60, x);
  normal = select(normal < kInfinity, normal, V(1.0));
  normal = select(kSmallestNormal <= normal, normal, V(1.0));
  V e = exponent_of(normal) - select(tiny, V(60.0), V(0.0));
  V m = mantissa_of(normal);
  const auto high = kSqrt2 < m;
  m = select(high, 0.5 * m, m);
  e = select(high, e + 1.0, e);

  const V f = m - 1.0;
  const V d = 2.0 + f;
  const V d_lo = (2.0 - d) + f;
  const V s = f / d;
  // f - s d is exact; divided by 2 + f = 2 / (1 - s) it is the part of f / (2 + f) that s lost,
  // twice of which is wanted. atanh' = 1 / (1 - z) adds its first term.
  const V s_err = fma(negate(s), d_lo, fma(negate(s), d, f));
  const V twice_s_lo = s_err * (1.0 - s);
  const V z = s * s;
  V q = kQ[7];
  for (int i = 6; i >= 0; --i) q = fma(q, z, kQ[i]);

  const V hi = e * kLn2Hi;
  const V twice_s = 2.0 * s;
  const V sum = hi + twice_s;
  // Exact: |e ln2_hi| > |2s| unless e = 0.
  const V sum_err = (hi - sum) + twice_s;
  V lo = fma(e, kLn2Lo, sum_err);
  lo = lo + fma(twice_s_lo, z, twice_s_lo);
  lo = fma(s * z, q, lo);
  const V result = sum + lo;

  V special = select(0.0 < x, result, V(kNaN));
  special = select(x == 0.0, V(-kInfinity), special);
  special = select(x == kInfinity, V(kInfinity), special);
  return select(is_nan(x), x, special);
}

}  // namespace
}  // namespace oscnet::lanes
