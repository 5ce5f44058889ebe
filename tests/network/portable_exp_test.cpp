// portable_exp: its error bound against a wider reference, its special values, and the same bits
// from a two-lane vector as from the double form.
#include "network/kernels/portable_exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <utility>
#include <vector>

#include "tests/network/input_streams.h"
#include "tests/network/result_digest.h"
#include "tests/network/two_lanes.h"
#include "tests/network/ulp_error.h"

namespace oscnet::test {
namespace {

using lanes::bits_of;
using lanes::portable_exp;

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kLargestFinite = 0x1.62e42fefa39efp+9;    // e^x rounds to +inf above it
constexpr double kLargestZero = -0x1.74910d52d3052p+9;     // e^x rounds to +0 at and below it
constexpr double kSubnormalStart = -0x1.6232bdd7abcd2p+9;  // about -1022 ln 2
// The bounds the header states, for normal and for subnormal results, and what the reference's
// own error may add to a measurement (long double is good to 2^-63 relatively: 0.001 ulp).
constexpr double kNormalBound = 0.535;
constexpr double kSubnormalBound = 0.77;
constexpr double kReferenceSlack = 0.002;

double bound_for(long double reference) {
  return (reference < 0x1p-1022L ? kSubnormalBound : kNormalBound) + kReferenceSlack;
}

struct Worst {
  double error = 0.0;
  double x = 0.0;
  long count = 0;

  void add(double e, double at) {
    ++count;
    if (e > error) error = e, x = at;
  }
};

// The largest errors seen, apart for normal and subnormal results.
struct Tally {
  Worst normal, subnormal;
};

// Measures every input in `xs` that does not overflow; fails on the first beyond the bound.
void measure(const std::vector<double>& xs, Tally& tally) {
  for (const double x : xs) {
    const long double reference = std::exp(static_cast<long double>(x));
    if (reference >= 0x1p1024L) continue;
    const double error = ulp_error(portable_exp(x), reference);
    (reference < 0x1p-1022L ? tally.subnormal : tally.normal).add(error, x);
    ASSERT_LE(error, bound_for(reference)) << "x = " << std::hexfloat << x;
  }
}

std::vector<double> uniform(std::uint64_t seed, double lo, double hi, int n) {
  InputStream stream(seed);
  std::vector<double> xs(n);
  for (double& x : xs) x = stream.uniform(lo, hi);
  return xs;
}

// x and its n neighbours on either side.
std::vector<double> around(double x, int n) {
  std::vector<double> xs{x};
  double up = x, down = x;
  for (int i = 0; i < n; ++i) {
    up = std::nextafter(up, kInfinity);
    down = std::nextafter(down, -kInfinity);
    xs.push_back(up);
    xs.push_back(down);
  }
  return xs;
}

class PortableExpBound : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!has_wide_reference()) {
      GTEST_SKIP() << "long double has " << std::numeric_limits<long double>::digits
                   << " bits here, no more than double: no reference to measure ulps against";
    }
  }
  void report(const char* what, const Tally& tally) {
    for (const auto& [kind, worst] :
         {std::pair{"normal", tally.normal}, std::pair{"subnormal", tally.subnormal}}) {
      if (worst.count == 0) continue;
      std::printf("%s, %s results: %ld inputs, largest error %.4f ulp at x = %a\n", what, kind,
                  worst.count, worst.error, worst.x);
    }
  }
};

TEST_F(PortableExpBound, WholeRange) {
  Tally tally;
  measure(uniform(1, -746.0, 710.0, 1'000'000), tally);
  report("[-746, 710]", tally);
}

// The library's arguments: the Lee-oscillator table, the logistic and the tanh(6x) quotient,
// and the softmax's non-positive ones.
TEST_F(PortableExpBound, RangesTheLibraryUses) {
  Tally tally;
  measure(uniform(2, -20.0, 20.0, 1'000'000), tally);
  measure(uniform(3, -40.0, 40.0, 500'000), tally);
  measure(uniform(4, -720.0, 720.0, 500'000), tally);
  measure(uniform(5, -50.0, 0.0, 1'000'000), tally);
  measure(uniform(6, -1.0, 1.0, 500'000), tally);
  report("library ranges", tally);
}

TEST_F(PortableExpBound, SmallArguments) {
  InputStream stream(7);
  std::vector<double> xs;
  for (int i = 0; i < 500'000; ++i) {
    const double magnitude = std::ldexp(stream.uniform(1.0, 2.0), -static_cast<int>(i % 80));
    xs.push_back(i % 2 ? magnitude : -magnitude);
  }
  Tally tally;
  measure(xs, tally);
  report("|x| in [2^-79, 2)", tally);
}

TEST_F(PortableExpBound, SubnormalResults) {
  Tally tally;
  measure(uniform(8, -746.0, kSubnormalStart, 500'000), tally);
  report("[-746, -708.4]", tally);
}

TEST_F(PortableExpBound, Edges) {
  Tally tally;
  for (const double x : {kLargestFinite, kLargestZero, kSubnormalStart, 0.0, -0x1p-1074}) {
    measure(around(x, 2000), tally);
  }
  // Multiples of ln 2 and halfway between them: where k changes and r is largest.
  std::vector<double> xs;
  for (int k = -1075; k <= 1024; ++k) {
    for (const double offset : {0.0, 0.5, -0.5}) {
      const double x = (k + offset) * 0x1.62e42fefa39efp-1;
      for (const double y : around(x, 3)) xs.push_back(y);
    }
  }
  for (int n = -745; n <= 709; ++n) xs.push_back(n);
  measure(xs, tally);
  report("edges", tally);
}

TEST(PortableExp, NotANumberStaysItself) {
  const double quiet = std::numeric_limits<double>::quiet_NaN();
  const double with_payload = lanes::from_bits(0x7ff8000000012345);
  const double negative = lanes::from_bits(0xfff8000000000001);
  for (const double x : {quiet, with_payload, negative}) {
    EXPECT_EQ(bits_of(portable_exp(x)), bits_of(x));
  }
}

TEST(PortableExp, Infinities) {
  EXPECT_EQ(portable_exp(kInfinity), kInfinity);
  EXPECT_EQ(bits_of(portable_exp(-kInfinity)), bits_of(0.0));
}

TEST(PortableExp, ZeroGivesExactlyOne) {
  EXPECT_EQ(portable_exp(0.0), 1.0);
  EXPECT_EQ(portable_exp(-0.0), 1.0);
}

TEST(PortableExp, OverflowsExactlyAboveTheLargestFiniteResult) {
  const double largest = portable_exp(kLargestFinite);
  EXPECT_TRUE(largest < kInfinity);
  EXPECT_GT(largest, 0x1.ffp1023);
  EXPECT_EQ(portable_exp(std::nextafter(kLargestFinite, kInfinity)), kInfinity);
  for (const double x : {709.79, 710.0, 711.0, 1e4, 1e300, std::numeric_limits<double>::max()}) {
    EXPECT_EQ(portable_exp(x), kInfinity) << x;
  }
}

TEST(PortableExp, UnderflowsThroughTheSubnormalsToZero) {
  constexpr double kSmallestSubnormal = 0x1p-1074;
  EXPECT_EQ(portable_exp(std::nextafter(kLargestZero, 0.0)), kSmallestSubnormal);
  for (const double x : {kLargestZero, -745.5, -746.0, -1e4, -std::numeric_limits<double>::max()}) {
    EXPECT_EQ(bits_of(portable_exp(x)), bits_of(0.0)) << x;
  }
  // Not flushed: e^(-(1022 + n) ln 2) is 2^-(1022 + n) to within its subnormal spacing (and
  // the 1e-13 by which the argument misses (1022 + n) ln 2).
  for (int n = 1; n <= 52; ++n) {
    const double power = std::ldexp(1.0, -(1022 + n));
    const double y = portable_exp(-(1022 + n) * 0x1.62e42fefa39efp-1);
    EXPECT_NEAR(y / power, 1.0, std::ldexp(1.0, n - 52) + 1e-12) << n;
  }
}

TEST(PortableExp, TinyArgumentsGiveOnePlusX) {
  for (int j = 27; j <= 1074; ++j) {
    const double x = std::ldexp(1.0, -j);
    EXPECT_EQ(portable_exp(x), 1.0 + x) << j;
    EXPECT_EQ(portable_exp(-x), 1.0 - x) << j;
  }
}

TEST(PortableExp, TwoLanesGiveTheBitsOfTheDoubleForm) {
  std::vector<double> xs = uniform(9, -750.0, 720.0, 20'000);
  for (const double x : {0.0, -0.0, kInfinity, -kInfinity, std::numeric_limits<double>::quiet_NaN(),
                         kLargestFinite, kLargestZero, kSubnormalStart, 0x1p-1074}) {
    xs.push_back(x);
  }
  for (std::size_t i = 0; i < xs.size(); ++i) {
    const double a = xs[i], b = xs[(i * 7919 + 13) % xs.size()];
    const TwoLanes both = portable_exp(TwoLanes(a, b));
    ASSERT_EQ(bits_of(both.lane[0]), bits_of(portable_exp(a))) << std::hexfloat << a;
    ASSERT_EQ(bits_of(both.lane[1]), bits_of(portable_exp(b))) << std::hexfloat << b;
  }
}

// The same bits on every processor: the digest of these results was taken on x86-64 and must
// come out the same wherever the library is built. A deliberate change of the algorithm takes
// a new digest.
TEST(PortableExp, SameBitsOnEveryProcessor) {
  ResultDigest digest;
  for (const double x : uniform(10, -750.0, 720.0, 200'000)) digest.add(portable_exp(x));
  for (const double x : uniform(11, -20.0, 20.0, 200'000)) digest.add(portable_exp(x));
  EXPECT_EQ(digest.value(), 0xac33dadb23477f42u) << std::hex << digest.value();
}

}  // namespace
}  // namespace oscnet::test
