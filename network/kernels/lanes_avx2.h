#pragma once

// The AVX2 lane: four doubles, with the fused multiply-add of the FMA extension.

#include <immintrin.h>

#include <cstddef>

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

struct Avx2Mask {
  __m256d m;
};

struct Avx2 {
  static constexpr int kWidth = 4;
  __m256d v;

  Avx2() = default;
  Avx2(__m256d x) : v(x) {}
  Avx2(double x) : v(_mm256_set1_pd(x)) {}
  static Avx2 load(const double* p) { return _mm256_loadu_pd(p); }
  void store(double* p) const { _mm256_storeu_pd(p, v); }
  // Halves of columns 0 and 2 (1 and 3) paired by the loads, then interleaved in-lane.
  static void load_transposed(const double* w, std::ptrdiff_t stride, Avx2* rows) {
    const auto pair = [](const double* low, const double* high) {
      return _mm256_insertf128_pd(_mm256_castpd128_pd256(_mm_loadu_pd(low)), _mm_loadu_pd(high), 1);
    };
    const double* c0 = w;
    const double* c1 = w + stride;
    const double* c2 = w + 2 * stride;
    const double* c3 = w + 3 * stride;
    const __m256d even01 = pair(c0, c2), odd01 = pair(c1, c3);
    const __m256d even23 = pair(c0 + 2, c2 + 2), odd23 = pair(c1 + 2, c3 + 2);
    rows[0] = _mm256_unpacklo_pd(even01, odd01);
    rows[1] = _mm256_unpackhi_pd(even01, odd01);
    rows[2] = _mm256_unpacklo_pd(even23, odd23);
    rows[3] = _mm256_unpackhi_pd(even23, odd23);
  }
};

inline Avx2 operator+(Avx2 a, Avx2 b) {
  return _mm256_add_pd(a.v, b.v);
}
inline Avx2 operator-(Avx2 a, Avx2 b) {
  return _mm256_sub_pd(a.v, b.v);
}
inline Avx2 operator*(Avx2 a, Avx2 b) {
  return _mm256_mul_pd(a.v, b.v);
}
inline Avx2 operator/(Avx2 a, Avx2 b) {
  return _mm256_div_pd(a.v, b.v);
}
// Ordered, quiet predicates: false where an operand is NaN, as the scalar comparisons are.
inline Avx2Mask operator<(Avx2 a, Avx2 b) {
  return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)};
}
inline Avx2Mask operator<=(Avx2 a, Avx2 b) {
  return {_mm256_cmp_pd(a.v, b.v, _CMP_LE_OQ)};
}
inline Avx2Mask operator==(Avx2 a, Avx2 b) {
  return {_mm256_cmp_pd(a.v, b.v, _CMP_EQ_OQ)};
}
inline Avx2 sqrt(Avx2 a) {
  return _mm256_sqrt_pd(a.v);
}
inline Avx2 fma(Avx2 a, Avx2 b, Avx2 c) {
  return _mm256_fmadd_pd(a.v, b.v, c.v);
}
inline Avx2 select(Avx2Mask m, Avx2 a, Avx2 b) {
  return _mm256_blendv_pd(b.v, a.v, m.m);
}
inline Avx2 negate(Avx2 a) {
  return _mm256_xor_pd(a.v, _mm256_set1_pd(-0.0));
}
inline Avx2 abs(Avx2 a) {
  return _mm256_andnot_pd(_mm256_set1_pd(-0.0), a.v);
}
inline Avx2Mask is_nan(Avx2 a) {
  return {_mm256_cmp_pd(a.v, a.v, _CMP_UNORD_Q)};
}
inline Avx2 pow2i(Avx2 k) {
  // k + 2^52 + 1023 holds k + 1023 in its low mantissa bits; shifted up they are the exponent.
  const __m256d biased = _mm256_add_pd(k.v, _mm256_set1_pd(4503599627371519.0));
  return _mm256_castsi256_pd(_mm256_slli_epi64(_mm256_castpd_si256(biased), 52));
}
inline Avx2 exponent_of(Avx2 x) {
  // The biased exponent e laid in the mantissa of 2^52 gives 2^52 + e exactly.
  const __m256i e =
      _mm256_and_si256(_mm256_srli_epi64(_mm256_castpd_si256(x.v), 52), _mm256_set1_epi64x(0x7ff));
  const __m256d shifted =
      _mm256_castsi256_pd(_mm256_or_si256(e, _mm256_set1_epi64x(0x4330000000000000)));
  return _mm256_sub_pd(shifted, _mm256_set1_pd(4503599627371519.0));
}
inline Avx2 mantissa_of(Avx2 x) {
  const __m256i fraction =
      _mm256_and_si256(_mm256_castpd_si256(x.v), _mm256_set1_epi64x(0x000fffffffffffff));
  return _mm256_castsi256_pd(_mm256_or_si256(fraction, _mm256_set1_epi64x(0x3ff0000000000000)));
}
inline Avx2 round_even(Avx2 x) {
  const __m256d shift = _mm256_set1_pd(6755399441055744.0);
  return _mm256_sub_pd(_mm256_add_pd(x.v, shift), shift);
}

}  // namespace
}  // namespace oscnet::lanes
