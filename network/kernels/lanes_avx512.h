#pragma once

// The AVX-512 lane: eight doubles. Only AVX-512F instructions, so that the level needs nothing
// beyond what it tests for; the bitwise operations go through the integer forms for that reason.

// GCC 12's AVX-512 header initialises its "undefined" vectors from themselves and then warns
// about it wherever they are inlined (GCC bug 105593); the warning is located in the header.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#include <immintrin.h>
#pragma GCC diagnostic pop
#else
#include <immintrin.h>
#endif

#include <cstdint>

#include "network/kernels/lanes.h"

namespace oscnet::lanes {
namespace {

struct Avx512Mask {
  __mmask8 m;
};

struct Avx512 {
  static constexpr int kWidth = 8;
  __m512d v;

  Avx512() = default;
  Avx512(__m512d x) : v(x) {}
  Avx512(double x) : v(_mm512_set1_pd(x)) {}
  static Avx512 load(const double* p) { return _mm512_loadu_pd(p); }
  void store(double* p) const { _mm512_storeu_pd(p, v); }
};

inline __m512i bits(__m512d x) {
  return _mm512_castpd_si512(x);
}
inline __m512d from_bits(__m512i x) {
  return _mm512_castsi512_pd(x);
}

inline Avx512 operator+(Avx512 a, Avx512 b) {
  return _mm512_add_pd(a.v, b.v);
}
inline Avx512 operator-(Avx512 a, Avx512 b) {
  return _mm512_sub_pd(a.v, b.v);
}
inline Avx512 operator*(Avx512 a, Avx512 b) {
  return _mm512_mul_pd(a.v, b.v);
}
inline Avx512 operator/(Avx512 a, Avx512 b) {
  return _mm512_div_pd(a.v, b.v);
}
// Ordered, quiet predicates: false where an operand is NaN, as the scalar comparisons are.
inline Avx512Mask operator<(Avx512 a, Avx512 b) {
  return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LT_OQ)};
}
inline Avx512Mask operator<=(Avx512 a, Avx512 b) {
  return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_LE_OQ)};
}
inline Avx512Mask operator==(Avx512 a, Avx512 b) {
  return {_mm512_cmp_pd_mask(a.v, b.v, _CMP_EQ_OQ)};
}
inline Avx512 sqrt(Avx512 a) {
  return _mm512_sqrt_pd(a.v);
}
inline Avx512 fma(Avx512 a, Avx512 b, Avx512 c) {
  return _mm512_fmadd_pd(a.v, b.v, c.v);
}
inline Avx512 select(Avx512Mask m, Avx512 a, Avx512 b) {
  return _mm512_mask_blend_pd(m.m, b.v, a.v);
}
inline Avx512 negate(Avx512 a) {
  return from_bits(_mm512_xor_si512(bits(a.v), _mm512_set1_epi64(INT64_MIN)));
}
inline Avx512 abs(Avx512 a) {
  return from_bits(_mm512_and_si512(bits(a.v), _mm512_set1_epi64(INT64_MAX)));
}
inline Avx512Mask is_nan(Avx512 a) {
  return {_mm512_cmp_pd_mask(a.v, a.v, _CMP_UNORD_Q)};
}
inline Avx512 pow2i(Avx512 k) {
  // k + 2^52 + 1023 holds k + 1023 in its low mantissa bits; shifted up they are the exponent.
  const __m512d biased = _mm512_add_pd(k.v, _mm512_set1_pd(4503599627371519.0));
  return from_bits(_mm512_slli_epi64(bits(biased), 52));
}
inline Avx512 exponent_of(Avx512 x) {
  // The biased exponent e laid in the mantissa of 2^52 gives 2^52 + e exactly.
  const __m512i e = _mm512_and_si512(_mm512_srli_epi64(bits(x.v), 52), _mm512_set1_epi64(0x7ff));
  const __m512d shifted = from_bits(_mm512_or_si512(e, _mm512_set1_epi64(0x4330000000000000)));
  return _mm512_sub_pd(shifted, _mm512_set1_pd(4503599627371519.0));
}
inline Avx512 mantissa_of(Avx512 x) {
  const __m512i fraction = _mm512_and_si512(bits(x.v), _mm512_set1_epi64(0x000fffffffffffff));
  return from_bits(_mm512_or_si512(fraction, _mm512_set1_epi64(0x3ff0000000000000)));
}
inline Avx512 round_even(Avx512 x) {
  const __m512d shift = _mm512_set1_pd(6755399441055744.0);
  return _mm512_sub_pd(_mm512_add_pd(x.v, shift), shift);
}

}  // namespace
}  // namespace oscnet::lanes
