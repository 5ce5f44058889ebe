// lanes::fma must round once: portable_exp and portable_log take exact rounding errors from it,
// and a C library whose fma rounds twice or overflows early (MinGW-w64's does both) gives other
// bits than every other platform.
#include <gtest/gtest.h>

#include <cmath>

#include "network/kernels/lanes.h"
#include "tests/network/input_streams.h"

namespace oscnet::test {
namespace {

using lanes::fma;

// a b = p + e exactly, by Dekker's splitting into halves of 26 bits: no fma involved.
double product_error(double a, double b, double p) {
  const auto split = [](double x, double& hi, double& lo) {
    const double c = 134217729.0 * x;  // 2^27 + 1
    hi = c - (c - x);
    lo = x - hi;
  };
  double a_hi, a_lo, b_hi, b_lo;
  split(a, a_hi, a_lo);
  split(b, b_hi, b_lo);
  return ((a_hi * b_hi - p) + a_hi * b_lo + a_lo * b_hi) + a_lo * b_lo;
}

TEST(LaneFma, KeepsTheBitsBelowTheProduct) {
  // (1 - 2^-53)^2 - (1 - 2^-52) = 2^-106, lost by any product rounded before the addition.
  EXPECT_EQ(fma(1 - 0x1p-53, 1 - 0x1p-53, -(1 - 0x1p-52)), 0x1p-106);
}

TEST(LaneFma, DoesNotOverflowInTheProduct) {
  EXPECT_EQ(fma(0x1p1023, 2.0, -0x1p1023), 0x1p1023);
}

TEST(LaneFma, GivesTheExactErrorOfAProduct) {
  InputStream stream(31);
  for (int i = 0; i < 100'000; ++i) {
    const double a = stream.uniform(-4.0, 4.0), b = stream.uniform(-4.0, 4.0);
    const double p = a * b;
    ASSERT_EQ(fma(a, b, -p), product_error(a, b, p)) << std::hexfloat << a << " " << b;
  }
}

}  // namespace
}  // namespace oscnet::test
