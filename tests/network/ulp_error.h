#pragma once

// The error of a double result in units in the last place, measured against a reference of
// higher precision: long double where it is wider than double (x87 extended on x86, quadruple
// on aarch64 Linux).

#include <cmath>
#include <limits>

namespace oscnet::test {

// Whether long double has enough bits beyond double's 53 to measure errors to a few thousandths
// of an ulp.
inline bool has_wide_reference() {
  return std::numeric_limits<long double>::digits >= 64;
}

// The spacing of doubles at the exact value `reference`: of its binade, or 2^-1074 below 2^-1022.
inline long double ulp_at(long double reference) {
  const long double magnitude = std::fabs(reference);
  if (magnitude < 0x1p-1022L) return 0x1p-1074L;
  int exponent;
  std::frexp(magnitude, &exponent);  // magnitude = f 2^exponent with f in [0.5, 1)
  return std::ldexp(1.0L, exponent - 1 - 52);
}

inline double ulp_error(double result, long double reference) {
  return static_cast<double>(std::fabs(static_cast<long double>(result) - reference) /
                             ulp_at(reference));
}

}  // namespace oscnet::test
