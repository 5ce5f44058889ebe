/*
 * Wraps the two-double NEON vector as a lane type: arithmetic, comparisons, select, and the
 * bit-level operations that portable_exp and portable_log build on. Each 64-bit lane of a
 * comparison mask is all ones or all zeros, which select and is_nan combine bitwise.
 */
#pragma once

// The NEON lane of aarch64: two doubles. vfmaq_f64 rounds once, as fma must.

#include <arm_neon.h>

#include <cstddef>
#include <cstdint>

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

struct NeonMask {
  uint64x2_t m;
};

struct Neon {
  static constexpr int kWidth = 2;
  float64x2_t v;

  Neon() = default;
  Neon(float64x2_t x) : v(x) {}
  Neon(double x) : v(vdupq_n_f64(x)) {}
  static Neon load(const double* p) { return vld1q_f64(p); }
  void store(double* p) const { vst1q_f64(p, v); }
  // Each load takes two consecutive doubles of one column; zip1 pairs the first elements and zip2
  // the second, so columns (a0, a1) and (b0, b1) become rows (a0, b0) and (a1, b1).
  static void load_transposed(const double* w, std::ptrdiff_t stride, Neon* rows) {
    const float64x2_t c0 = vld1q_f64(w), c1 = vld1q_f64(w + stride);
    rows[0] = vzip1q_f64(c0, c1);
    rows[1] = vzip2q_f64(c0, c1);
  }
};

inline uint64x2_t bits(float64x2_t x) {
  return vreinterpretq_u64_f64(x);
}
inline float64x2_t from_bits(uint64x2_t x) {
  return vreinterpretq_f64_u64(x);
}

inline Neon operator+(Neon a, Neon b) {
  return vaddq_f64(a.v, b.v);
}
inline Neon operator-(Neon a, Neon b) {
  return vsubq_f64(a.v, b.v);
}
inline Neon operator*(Neon a, Neon b) {
  return vmulq_f64(a.v, b.v);
}
inline Neon operator/(Neon a, Neon b) {
  return vdivq_f64(a.v, b.v);
}
inline NeonMask operator<(Neon a, Neon b) {
  return {vcltq_f64(a.v, b.v)};
}
inline NeonMask operator<=(Neon a, Neon b) {
  return {vcleq_f64(a.v, b.v)};
}
inline NeonMask operator==(Neon a, Neon b) {
  return {vceqq_f64(a.v, b.v)};
}
inline Neon sqrt(Neon a) {
  return vsqrtq_f64(a.v);
}
// vfmaq_f64 takes the addend first, so this computes a * b + c.
inline Neon fma(Neon a, Neon b, Neon c) {
  return vfmaq_f64(c.v, a.v, b.v);
}
inline Neon select(NeonMask m, Neon a, Neon b) {
  return vbslq_f64(m.m, a.v, b.v);
}
inline Neon negate(Neon a) {
  return vnegq_f64(a.v);
}
inline Neon abs(Neon a) {
  return vabsq_f64(a.v);
}
// x == x is false only for NaN; inverting that mask with all ones marks the NaN lanes.
inline NeonMask is_nan(Neon a) {
  return {veorq_u64(vceqq_f64(a.v, a.v), vdupq_n_u64(~std::uint64_t{0}))};
}
inline Neon pow2i(Neon k) {
  // k + 2^52 + 1023 holds k + 1023 in its low mantissa bits; shifted up they are the exponent.
  const float64x2_t biased = vaddq_f64(k.v, vdupq_n_f64(4503599627371519.0));
  return from_bits(vshlq_n_u64(bits(biased), 52));
}
// For x = 6 = 1.5 * 2^2 the biased exponent is 1025, and the result is 2: subtracting 2^52 + 1023
// also removes the bias.
inline Neon exponent_of(Neon x) {
  // The biased exponent e laid in the mantissa of 2^52 gives 2^52 + e exactly.
  const uint64x2_t e = vandq_u64(vshrq_n_u64(bits(x.v), 52), vdupq_n_u64(0x7ff));
  const float64x2_t shifted = from_bits(vorrq_u64(e, vdupq_n_u64(0x4330000000000000)));
  return vsubq_f64(shifted, vdupq_n_f64(4503599627371519.0));
}
// Keeps the fraction bits under the exponent of 1.0, giving m in [1, 2) for a normal x; for
// example, 6 gives 1.5.
inline Neon mantissa_of(Neon x) {
  const uint64x2_t fraction = vandq_u64(bits(x.v), vdupq_n_u64(0x000fffffffffffff));
  return from_bits(vorrq_u64(fraction, vdupq_n_u64(0x3ff0000000000000)));
}
inline Neon round_even(Neon x) {
  const float64x2_t shift = vdupq_n_f64(6755399441055744.0);
  return vsubq_f64(vaddq_f64(x.v, shift), shift);
}

}  // namespace
}  // namespace oscnet::lanes
