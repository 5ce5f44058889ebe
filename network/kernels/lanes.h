#pragma once

// The arithmetic that kernels are written in, once, for every instruction set.
//
// A kernel is a template over a lane type V: `double` itself (one lane, the scalar form), or a
// vector of doubles of one instruction set (SSE2, AVX2, AVX-512, NEON), which defines the same
// operations lane by lane. Every operation below is exact in IEEE 754 double precision or
// defined bit by bit, so a kernel gives the same bits at every width, and the library the same
// bits on every processor:
//
//   V + V, V - V, V * V, V / V      rounded to nearest, as IEEE 754 defines them
//   a < b, a <= b, a == b           masks (bool for double); false where an operand is NaN
//   sqrt(a)                         correctly rounded
//   fma(a, b, c)                    a * b + c rounded once (std::fma where the processor has none)
//   select(m, a, b)                 a where m holds, else b
//   negate(a), abs(a)               the sign bit flipped, cleared
//   is_nan(a)                       a mask
//   pow2i(k)                        2^k, for a whole number k in [-1022, 1023], built from bits
//   exponent_of(x), mantissa_of(x)  for a positive normal x: e = floor(log2 x) as a double and
//                                   m = x / 2^e in [1, 2), both from the bits of x
//   round_even(x)                   the nearest whole number, ties to even, for |x| < 2^51
//
// A double mixed with a vector is broadcast to every lane. Compiled with -ffp-contract=off (the
// project sets it), nothing is fused behind the code's back: fma is where the code says so.
//
// Everything here has internal linkage: a translation unit compiled for a wider instruction set
// must not hand the linker its own copy of a function that baseline callers would then share.

#include <cmath>
#include <cstdint>
#include <cstring>

namespace oscnet::lanes {
namespace {

inline double select(bool m, double a, double b) {
  return m ? a : b;
}

inline std::uint64_t bits_of(double x) {
  std::uint64_t u;
  std::memcpy(&u, &x, sizeof u);
  return u;
}

inline double from_bits(std::uint64_t u) {
  double x;
  std::memcpy(&x, &u, sizeof x);
  return x;
}

inline double negate(double a) {
  return from_bits(bits_of(a) ^ (std::uint64_t{1} << 63));
}

inline double abs(double a) {
  return from_bits(bits_of(a) & ~(std::uint64_t{1} << 63));
}

inline bool is_nan(double a) {
  return a != a;
}

inline double fma(double a, double b, double c) {
  return std::fma(a, b, c);
}

inline double sqrt(double a) {
  return std::sqrt(a);
}

inline double pow2i(double k) {
  const auto biased = static_cast<std::uint64_t>(static_cast<std::int64_t>(k) + 1023);
  return from_bits(biased << 52);
}

inline double exponent_of(double x) {
  return static_cast<double>(static_cast<std::int64_t>((bits_of(x) >> 52) & 0x7ff) - 1023);
}

inline double mantissa_of(double x) {
  return from_bits((bits_of(x) & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1023} << 52));
}

inline double round_even(double x) {
  // Adding and taking away 1.5 * 2^52 leaves no bits below the units place: the addition rounds
  // to nearest, ties to even.
  constexpr double kShift = 6755399441055744.0;
  return (x + kShift) - kShift;
}

}  // namespace
}  // namespace oscnet::lanes
