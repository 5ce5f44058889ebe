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

#include <cstddef>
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
  // Three stages: the loads pair halves of columns (0 with 2, 4 with 6, 1 with 3, 5 with 7), a
  // 128-bit shuffle gathers each pair of rows of the even (odd) columns, and an in-lane
  // interleave finishes each row.
  static void load_transposed(const double* w, std::ptrdiff_t stride, Avx512* rows) {
    const auto pair = [](const double* low, const double* high) {
      return _mm512_insertf64x4(_mm512_castpd256_pd512(_mm256_loadu_pd(low)), _mm256_loadu_pd(high),
                                1);
    };
    const double* c[8];
#pragma GCC unroll 8
    for (int j = 0; j < 8; ++j) c[j] = w + j * stride;
#pragma GCC unroll 2
    for (int half = 0; half < 2; ++half) {
      const int k = 4 * half;
      const __m512d even_low = pair(c[0] + k, c[2] + k), even_high = pair(c[4] + k, c[6] + k);
      const __m512d odd_low = pair(c[1] + k, c[3] + k), odd_high = pair(c[5] + k, c[7] + k);
      const __m512d even01 = _mm512_shuffle_f64x2(even_low, even_high, 0x88);
      const __m512d even23 = _mm512_shuffle_f64x2(even_low, even_high, 0xdd);
      const __m512d odd01 = _mm512_shuffle_f64x2(odd_low, odd_high, 0x88);
      const __m512d odd23 = _mm512_shuffle_f64x2(odd_low, odd_high, 0xdd);
      rows[k + 0] = _mm512_unpacklo_pd(even01, odd01);
      rows[k + 1] = _mm512_unpackhi_pd(even01, odd01);
      rows[k + 2] = _mm512_unpacklo_pd(even23, odd23);
      rows[k + 3] = _mm512_unpackhi_pd(even23, odd23);
    }
  }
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
