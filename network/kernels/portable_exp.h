#pragma once

// e^x from the lane operations alone, so that every lane type gives the same bits.
//
// x = k ln 2 + r, k whole, |r| <= ln 2 / 2 + 2^-40. With ln 2 in two parts r is had as
// r + r_lo, off by less than 2^-96. Then
//   e^r = 1 + r + r^2/2 + r^3 q(r),
// q the minimax polynomial of degree 9 on [-0.34658, 0.34658] (scripts/fit-exp-log-polynomials.py):
// with its coefficients rounded to double, e^r is off by less than 2^-60 relatively. 1 + r and the
// sum with r^2/2 are kept with their exact rounding errors, and r^2 with the exact error of the
// product, so that only the r^3 q term (at most 0.0076) carries rounding errors of its own: about 3
// roundings of it, under 0.02 ulp, and the polynomial and the sum of the small terms add less than
// 0.015 ulp. With the last addition's half ulp, the bound is 0.535 ulp for normal results.
//
// 2^k is applied in two exact factors, so that a result below 2^-1022 is rounded once more, into
// the subnormal range: there the bound is 0.5 + 0.535 / 2 < 0.77 ulp of the subnormal spacing.
// Overflow happens in that multiplication too, where e^x rounds to +inf: above 709.782712893384.
// The exact errors come from fma, which must round once.

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

template <class V>
V portable_exp(V x) {
  constexpr double kInvLn2 = 0x1.71547652b82fep+0;
  constexpr double kLn2Hi = 0x1.62e42fefa39efp-1;   // ln 2 rounded,
  constexpr double kLn2Lo = 0x1.abc9e3b39803fp-56;  // and what is left of it
  constexpr double kQ[] = {0x1.555555555555ap-3,  0x1.5555555555531p-5,  0x1.111111110efc2p-7,
                           0x1.6c16c16c26ff0p-10, 0x1.a01a01b269864p-13, 0x1.a01a01527a2fbp-16,
                           0x1.71ddf26f27128p-19, 0x1.27e58cf3d4c48p-22, 0x1.af68629f426a0p-26,
                           0x1.1e6712a141be4p-29};

  // From 710 on the result is +inf, below -746 it is +0: clamped there, k stays within
  // [-1076, 1024] and NaN (false in every comparison) becomes 710, kept away from the arithmetic.
  V clamped = select(x < 710.0, x, V(710.0));
  clamped = select(-746.0 < clamped, clamped, V(-746.0));
  const V k = round_even(clamped * kInvLn2);
  // Exact: k ln2_hi and x share their leading bits, and what is left fits in 53 bits.
  const V a = fma(k, -kLn2Hi, clamped);
  const V r = fma(k, -kLn2Lo, a);
  const V r_lo = fma(k, -kLn2Lo, a - r);

  const V r2 = r * r;
  const V r2_err = fma(r, r, negate(r2));
  const V half_r2 = 0.5 * r2;
  V q = kQ[9];
  for (int i = 8; i >= 0; --i) q = fma(q, r, kQ[i]);
  const V rq = r * q;

  // 1 + r + r^2/2 as s1 + e0 + e1, exactly; |1| > |r| and |s0| > r^2/2 make the short forms exact.
  const V s0 = 1.0 + r;
  const V e0 = (1.0 - s0) + r;
  const V s1 = s0 + half_r2;
  const V e1 = (s0 - s1) + half_r2;
  // e^(r + r_lo) = e^r + r_lo e^r, and s1 stands for e^r well enough at that size.
  V lo = fma(r2_err, 0.5, e0 + e1);
  lo = fma(r_lo, s1, lo);
  lo = fma(r2, rq, lo);
  const V y = s1 + lo;

  // 2^k = 2^(k - ka) 2^ka with both exponents within [-1022, 1023]; y 2^(k - ka) is exact.
  const auto positive = 0.0 < k;
  const V ka = select(positive, V(512.0), V(-540.0));
  const V result = y * pow2i(k - ka) * select(positive, V(0x1p512), V(0x1p-540));
  return select(is_nan(x), x, result);
}

}  // namespace
}  // namespace oscnet::lanes
