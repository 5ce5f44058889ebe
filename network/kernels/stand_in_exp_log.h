#pragma once

// Stand-ins for portable_exp and portable_log, written with the lane operations only, until the
// real ones (network/kernels/portable_exp.h and portable_log.h) are in. Close to the correctly
// rounded results, within a few units in the last place; what matters here is that every level
// gives the same bits.

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

/// e^x: x = k ln 2 + t with |t| <= ln 2 / 2, e^t by its Taylor polynomial, then 2^k in two
/// factors.
template <class V>
V portable_exp(V x) {
  // Below -746 the result rounds to +0, from 710 on it is +inf: clamping there keeps k, and
  // both factors of 2^k, in range.
  const V clamped = select(x < -746.0, V(-746.0), select(x < 710.0, x, V(710.0)));
  const V k = round_even(clamped * 1.4426950408889634);
  V t = fma(k, -6.93147180369123816490e-01, clamped);
  t = fma(k, -1.90821492927058770002e-10, t);
  V p = 1.0 / 6227020800.0;  // 1/13!
  p = fma(p, t, 1.0 / 479001600.0);
  p = fma(p, t, 1.0 / 39916800.0);
  p = fma(p, t, 1.0 / 3628800.0);
  p = fma(p, t, 1.0 / 362880.0);
  p = fma(p, t, 1.0 / 40320.0);
  p = fma(p, t, 1.0 / 5040.0);
  p = fma(p, t, 1.0 / 720.0);
  p = fma(p, t, 1.0 / 120.0);
  p = fma(p, t, 1.0 / 24.0);
  p = fma(p, t, 1.0 / 6.0);
  p = fma(p, t, 0.5);
  p = fma(p, t, 1.0);
  p = fma(p, t, 1.0);
  // p 2^half is exact, and the second factor rounds once, also into the subnormal range.
  const V half = round_even(k * 0.5);
  const V result = p * pow2i(half) * pow2i(k - half);
  return select(is_nan(x), x, result);
}

/// log x: x = m 2^e with m in [sqrt(1/2), sqrt 2), log m from s = (m - 1) / (m + 1) by the
/// minimax polynomial of fdlibm's e_log.c, and e ln 2 added as a high and a low half.
template <class V>
V portable_log(V x) {
  constexpr double kSmallestNormal = 2.2250738585072014e-308;
  const auto subnormal = x < kSmallestNormal;
  const V scaled = select(subnormal, x * 4503599627370496.0, x);  // 2^52
  V e = exponent_of(scaled) - select(subnormal, V(52.0), V(0.0));
  V m = mantissa_of(scaled);
  const auto high = 1.4142135623730951 < m;
  m = select(high, m * 0.5, m);
  e = select(high, e + 1.0, e);
  const V f = m - 1.0;
  const V hfsq = 0.5 * f * f;
  const V s = f / (2.0 + f);
  const V z = s * s;
  V r = 1.479819860511658591e-01;
  r = fma(r, z, 1.531383769920937332e-01);
  r = fma(r, z, 1.818357216161805012e-01);
  r = fma(r, z, 2.222219843214978396e-01);
  r = fma(r, z, 2.857142874366239149e-01);
  r = fma(r, z, 3.999999999940941908e-01);
  r = fma(r, z, 6.666666666666735130e-01);
  r = r * z;
  const V result = fma(e, 6.93147180369123816490e-01,
                       f - (hfsq - fma(s, hfsq + r, e * 1.90821492927058770002e-10)));
  const double infinity = from_bits(0x7ff0000000000000);
  const double not_a_number = from_bits(0x7ff8000000000000);
  V special = select(x == 0.0, V(-infinity), result);
  special = select(x == infinity, V(infinity), special);
  special = select(x < 0.0, V(not_a_number), special);
  return select(is_nan(x), x, special);
}

}  // namespace
}  // namespace oscnet::lanes
