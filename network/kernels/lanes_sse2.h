#pragma once

// The SSE2 lane: two doubles. SSE2 has no fused multiply-add, so fma rounds once through
// std::fma on each lane: exact, and as fast as the C library makes it.

#include <emmintrin.h>

#include <cmath>
#include <cstddef>

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

struct Sse2Mask {
  __m128d m;
};

struct Sse2 {
  static constexpr int kWidth = 2;
  __m128d v;

  Sse2() = default;
  Sse2(__m128d x) : v(x) {}
  Sse2(double x) : v(_mm_set1_pd(x)) {}
  static Sse2 load(const double* p) { return _mm_loadu_pd(p); }
  void store(double* p) const { _mm_storeu_pd(p, v); }
  static void load_transposed(const double* w, std::ptrdiff_t stride, Sse2* rows) {
    const __m128d c0 = _mm_loadu_pd(w), c1 = _mm_loadu_pd(w + stride);
    rows[0] = _mm_unpacklo_pd(c0, c1);
    rows[1] = _mm_unpackhi_pd(c0, c1);
  }
};

inline Sse2 operator+(Sse2 a, Sse2 b) {
  return _mm_add_pd(a.v, b.v);
}
inline Sse2 operator-(Sse2 a, Sse2 b) {
  return _mm_sub_pd(a.v, b.v);
}
inline Sse2 operator*(Sse2 a, Sse2 b) {
  return _mm_mul_pd(a.v, b.v);
}
inline Sse2 operator/(Sse2 a, Sse2 b) {
  return _mm_div_pd(a.v, b.v);
}
inline Sse2Mask operator<(Sse2 a, Sse2 b) {
  return {_mm_cmplt_pd(a.v, b.v)};
}
inline Sse2Mask operator<=(Sse2 a, Sse2 b) {
  return {_mm_cmple_pd(a.v, b.v)};
}
inline Sse2Mask operator==(Sse2 a, Sse2 b) {
  return {_mm_cmpeq_pd(a.v, b.v)};
}
inline Sse2 sqrt(Sse2 a) {
  return _mm_sqrt_pd(a.v);
}
inline Sse2 fma(Sse2 a, Sse2 b, Sse2 c) {
  double x[2], y[2], z[2];
  _mm_storeu_pd(x, a.v);
  _mm_storeu_pd(y, b.v);
  _mm_storeu_pd(z, c.v);
  return _mm_set_pd(std::fma(x[1], y[1], z[1]), std::fma(x[0], y[0], z[0]));
}
inline Sse2 select(Sse2Mask m, Sse2 a, Sse2 b) {
  return _mm_or_pd(_mm_and_pd(m.m, a.v), _mm_andnot_pd(m.m, b.v));
}
inline Sse2 negate(Sse2 a) {
  return _mm_xor_pd(a.v, _mm_set1_pd(-0.0));
}
inline Sse2 abs(Sse2 a) {
  return _mm_andnot_pd(_mm_set1_pd(-0.0), a.v);
}
inline Sse2Mask is_nan(Sse2 a) {
  return {_mm_cmpunord_pd(a.v, a.v)};
}
inline Sse2 pow2i(Sse2 k) {
  // k + 2^52 + 1023 holds k + 1023 in its low mantissa bits; shifted up they are the exponent.
  const __m128d biased = _mm_add_pd(k.v, _mm_set1_pd(4503599627371519.0));
  return _mm_castsi128_pd(_mm_slli_epi64(_mm_castpd_si128(biased), 52));
}
inline Sse2 exponent_of(Sse2 x) {
  // The biased exponent e laid in the mantissa of 2^52 gives 2^52 + e exactly.
  const __m128i e =
      _mm_and_si128(_mm_srli_epi64(_mm_castpd_si128(x.v), 52), _mm_set1_epi64x(0x7ff));
  const __m128d shifted = _mm_castsi128_pd(_mm_or_si128(e, _mm_set1_epi64x(0x4330000000000000)));
  return _mm_sub_pd(shifted, _mm_set1_pd(4503599627371519.0));
}
inline Sse2 mantissa_of(Sse2 x) {
  const __m128i fraction =
      _mm_and_si128(_mm_castpd_si128(x.v), _mm_set1_epi64x(0x000fffffffffffff));
  return _mm_castsi128_pd(_mm_or_si128(fraction, _mm_set1_epi64x(0x3ff0000000000000)));
}
inline Sse2 round_even(Sse2 x) {
  const __m128d shift = _mm_set1_pd(6755399441055744.0);
  return _mm_sub_pd(_mm_add_pd(x.v, shift), shift);
}

}  // namespace
}  // namespace oscnet::lanes
