// portable_log: its error bound against a wider reference, its special values, and the same bits
// from a two-lane vector as from the double form.
#include "network/kernels/portable_log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <vector>

#include "tests/network/input_streams.h"
#include "tests/network/result_digest.h"
#include "tests/network/two_lanes.h"
#include "tests/network/ulp_error.h"

namespace oscnet::test {
namespace {

using lanes::bits_of;
using lanes::portable_log;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLargest = std::numeric_limits<double>::max();
constexpr double kSmallestNormal = 0x1p-1022;
constexpr double kSmallestSubnormal = 0x1p-1074;
// The bound the header states, and what the reference's own error may add to a measurement
// (long double is good to 2^-63 relatively: 0.001 ulp).
constexpr double kBound = 0.54;
constexpr double kReferenceSlack = 0.002;

struct Worst {
  double error = 0.0;
  double x = 0.0;
  long count = 0;
};

// Measures every input in `xs`; fails on the first beyond the bound.
void measure(const std::vector<double>& xs, Worst& worst) {
  for (const double x : xs) {
    const long double reference = std::log(static_cast<long double>(x));
    const double error = ulp_error(portable_log(x), reference);
    ++worst.count;
    if (error > worst.error) worst.error = error, worst.x = x;
    ASSERT_LE(error, kBound + kReferenceSlack) << "x = " << std::hexfloat << x;
  }
}

std::vector<double> uniform(std::uint64_t seed, double lo, double hi, int n) {
  InputStream stream(seed);
  std::vector<double> xs(n);
  for (double& x : xs) x = stream.uniform(lo, hi);
  return xs;
}

// x and its n positive finite neighbours on either side.
std::vector<double> around(double x, int n) {
  std::vector<double> xs{x};
  double up = x, down = x;
  for (int i = 0; i < n; ++i) {
    up = std::nextafter(up, kLargest);
    down = std::nextafter(down, kSmallestSubnormal);
    xs.push_back(up);
    xs.push_back(down);
  }
  return xs;
}

class PortableLogBound : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_wide_reference()) {
      GTEST_SKIP() << "long double has " << std::numeric_limits<long double>::digits
                   << " bits here, no more than double: no reference to measure ulps against";
    }
  }
  void report(const char* what, const Worst& worst) {
    std::printf("%s: %ld inputs, largest error %.4f ulp at x = %a\n", what, worst.count,
                worst.error, worst.x);
  }
};

// Every binade alike, the subnormals included.
TEST_F(PortableLogBound, WholeRange) {
  InputStream stream(21);
  std::vector<double> xs(2'000'000);
  for (double& x : xs) x = stream.positive_finite();
  Worst worst;
  measure(xs, worst);
  report("positive doubles", worst);
}

// The cross-entropy's arguments, sums of exponentials of at least 1, and the neighbourhood of 1
// where the result is small.
TEST_F(PortableLogBound, RangesTheLibraryUses) {
  Worst worst;
  measure(uniform(22, 1.0, 2.0, 500'000), worst);
  measure(uniform(23, 1.0, 1000.0, 500'000), worst);
  measure(uniform(24, 0.5, 1.5, 500'000), worst);
  measure(uniform(25, 0.99, 1.01, 500'000), worst);
  measure(uniform(26, 0x1.6a09e667f3bcdp-1, 0x1.6a09e667f3bcdp+0, 500'000), worst);
  report("library ranges", worst);
}

TEST_F(PortableLogBound, Edges) {
  Worst worst;
  // 1 and its neighbours: log x = x - 1 - ..., down to the last bit.
  measure(around(1.0, 100'000), worst);
  for (const double x : {kLargest, kSmallestNormal, kSmallestSubnormal}) {
    measure(around(x, 2000), worst);
  }
  // Powers of two, and where m is folded at sqrt 2, in every binade.
  std::vector<double> xs;
  for (int k = -1074; k <= 1023; ++k) {
    xs.push_back(std::ldexp(1.0, k));
    if (k > -1022) {
      for (const double x : around(std::ldexp(0x1.6a09e667f3bcdp+0, k - 1), 3)) xs.push_back(x);
    }
  }
  measure(xs, worst);
  report("edges", worst);
}

TEST(PortableLog, NotANumberStaysItself) {
  const double quiet = std::numeric_limits<double>::quiet_NaN();
  const double with_payload = lanes::from_bits(0x7ff8000000012345);
  const double negative = lanes::from_bits(0xfff8000000000001);
  for (const double x : {quiet, with_payload, negative}) {
    EXPECT_EQ(bits_of(portable_log(x)), bits_of(x));
  }
}

TEST(PortableLog, NegativeArgumentsGiveNotANumber) {
  for (const double x :
       {-1.0, -kSmallestSubnormal, -kSmallestNormal, -0.5, -kLargest, -kInfinity}) {
    EXPECT_TRUE(std::isnan(portable_log(x))) << x;
  }
}

TEST(PortableLog, ZerosGiveMinusInfinity) {
  EXPECT_EQ(portable_log(0.0), -kInfinity);
  EXPECT_EQ(portable_log(-0.0), -kInfinity);
}

TEST(PortableLog, InfinityGivesInfinity) {
  EXPECT_EQ(portable_log(kInfinity), kInfinity);
}

TEST(PortableLog, OneGivesPositiveZero) {
  EXPECT_EQ(bits_of(portable_log(1.0)), bits_of(0.0));
}

TEST(PortableLog, SubnormalsAreScaledNotLost) {
  // log(2^-1074) = -1074 ln 2, and each halving subtracts ln 2 through the subnormals.
  EXPECT_NEAR(portable_log(kSmallestSubnormal), -744.44007192138126, 1e-12);
  for (int k = 1023; k <= 1074; ++k) {
    const double step = portable_log(std::ldexp(1.0, -k)) - portable_log(std::ldexp(1.0, 1 - k));
    EXPECT_NEAR(step, -0x1.62e42fefa39efp-1, 1e-12) << k;
  }
}

TEST(PortableLog, TwoLanesGiveTheBitsOfTheDoubleForm) {
  InputStream stream(27);
  std::vector<double> xs;
  for (int i = 0; i < 20'000; ++i) xs.push_back(stream.positive_finite());
  for (const double x : {0.0, -0.0, 1.0, kInfinity, -kInfinity, -1.0,
                         std::numeric_limits<double>::quiet_NaN(), kLargest, kSmallestSubnormal}) {
    xs.push_back(x);
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double a = xs[i], b = xs[(i * 7919 + 13) % xs.size()];
    const TwoLanes both = portable_log(TwoLanes(a, b));
    ASSERT_EQ(bits_of(both.lane[0]), bits_of(portable_log(a))) << std::hexfloat << a;
    ASSERT_EQ(bits_of(both.lane[1]), bits_of(portable_log(b))) << std::hexfloat << b;
  }
}

// The same bits on every processor: the digest of these results was taken on x86-64 and must
// come out the same wherever the library is built. A deliberate change of the algorithm takes
// a new digest.
TEST(PortableLog, SameBitsOnEveryProcessor) {
  ResultDigest digest;
  InputStream stream(28);
  for (int i = 0; i < 200'000; ++i) digest.add(portable_log(stream.positive_finite()));
  for (const double x : uniform(29, 1.0, 1000.0, 200'000)) digest.add(portable_log(x));
  EXPECT_EQ(digest.value(), 0x9849acc0c095a525u) << std::hex << digest.value();
}

}  // namespace
}  // namespace oscnet::test
