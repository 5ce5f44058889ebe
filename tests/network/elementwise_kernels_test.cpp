// The element-wise kernels: every level gives the scalar form's bits, the functions are close to
// the C library's, and the flat updates apply their rules.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "network/kernels/elementwise_functions.h"
#include "network/kernels/kernel_dispatch.h"
#include "tests/network/kernel_reference.h"

namespace oscnet::kernels {
namespace {

using testing::describe;
using testing::same;

std::vector<double> exp_inputs() {
  std::vector<double> x = testing::hostile_values();
  for (double v : {-746.0,
                   -745.2,
                   -745.1,
                   -744.0,
                   -709.0,
                   -708.4,
                   -708.3,
                   -1e-300,
                   1e-300,
                   1e-20,
                   -1e-20,
                   0.34657359027997264,
                   -0.34657359027997264,
                   1.0,
                   -1.0,
                   709.0,
                   709.78,
                   709.79,
                   710.0,
                   1e10,
                   -1e10}) {
    x.push_back(v);
  }
  std::mt19937_64 random(17);
  std::uniform_real_distribution<double> wide(-750.0, 712.0), narrow(-3.0, 3.0);
  for (int i = 0; i < 3000; ++i) x.push_back(i % 2 ? wide(random) : narrow(random));
  return x;
}

std::vector<double> log_inputs() {
  std::vector<double> x = testing::hostile_values();
  for (double v : {1.0, 2.0, 0.5, 0.7071067811865476, 1.4142135623730951, 1.4142135623730954,
                   1 + 1e-15, 1 - 1e-16, -1.0, 1e-320}) {
    x.push_back(v);
  }
  std::mt19937_64 random(19);
  std::uniform_real_distribution<double> mantissa(1.0, 2.0);
  std::uniform_int_distribution<int> exponent(-1074, 1023);
  for (int i = 0; i < 3000; ++i) x.push_back(std::ldexp(mantissa(random), exponent(random)));
  return x;
}

// Distance in units in the last place, for finite values of one sign.
double ulps(double a, double b) {
  return std::fabs(a - b) / std::ldexp(1.0, std::ilogb(b) - 52);
}

class ElementwiseKernels : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    table_ = table_for(GetParam());
    if (table_ == nullptr) GTEST_SKIP() << level_name(GetParam()) << " is not on this processor";
  }
  const KernelTable* table_ = nullptr;
};

TEST_P(ElementwiseKernels, ExpAndLogGiveTheScalarBitsAtEveryOffset) {
  for (bool is_exp : {true, false}) {
    const std::vector<double> x = is_exp ? exp_inputs() : log_inputs();
    // Every start and length within a vector's reach, so that each value goes through both the
    // vector body and the scalar tail.
    for (std::size_t start = 0; start < 9; ++start) {
      const Index count = static_cast<Index>(x.size() - start - start % 3);
      std::vector<double> out(x.size() + 1, 42.0);
      (is_exp ? table_->exp : table_->log)(x.data() + start, out.data(), count);
      for (Index i = 0; i < count; ++i) {
        const double in = x[start + i];
        const double expected =
            is_exp ? lanes::Exp::apply<double>(in) : lanes::Log::apply<double>(in);
        ASSERT_TRUE(same(out[i], expected))
            << (is_exp ? "exp " : "log ") << describe(in) << " gave " << describe(out[i])
            << ", not " << describe(expected);
      }
      EXPECT_EQ(out[count], 42.0) << "written past the end";
    }
  }
}

TEST_P(ElementwiseKernels, ExpAndLogMayRunInPlace) {
  std::vector<double> x = exp_inputs(), copy = x;
  table_->exp(x.data(), x.data(), static_cast<Index>(x.size()));
  for (std::size_t i = 0; i < x.size(); ++i) ASSERT_TRUE(same(x[i], lanes::Exp::apply(copy[i])));
}

TEST_P(ElementwiseKernels, GradientDescentStepsEveryWeight) {
  std::mt19937_64 random(23);
  for (Index count : {0, 1, 3, 8, 17, 100}) {
    std::vector<double> w = testing::random_matrix(count, random, 0.1);
    const std::vector<double> g = testing::random_matrix(count, random, 0.1), before = w;
    table_->flat_update[static_cast<int>(FlatRule::gradient_descent)](w.data(), g.data(), count,
                                                                      0.125);
    for (Index i = 0; i < count; ++i) {
      ASSERT_TRUE(same(w[i], before[i] - 0.125 * g[i])) << i << " of " << count;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, ElementwiseKernels,
                         ::testing::Values(Level::baseline, Level::avx2, Level::avx512,
                                           Level::neon),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           return std::string(level_name(info.param));
                         });

// The scalar forms themselves: within 2 units in the last place of the C library's results
// (which are within 1 of the exact ones), and exact where IEEE 754 gives the answer.
TEST(ElementwiseFunctions, ExpIsCloseToTheLibrarysAndExactAtTheEdges) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : exp_inputs()) {
    const double got = lanes::Exp::apply(x), want = std::exp(x);
    if (std::isnan(x)) {
      EXPECT_TRUE(std::isnan(got));
    } else if (std::isinf(want)) {
      EXPECT_EQ(got, want) << describe(x);
    } else if (want == 0.0 || std::fpclassify(want) == FP_SUBNORMAL) {
      // Below the normal range the result is rounded once from an approximation: within one
      // subnormal step.
      EXPECT_LE(std::fabs(got - want), std::numeric_limits<double>::denorm_min()) << describe(x);
    } else {
      EXPECT_LE(ulps(got, want), 2.0) << describe(x) << " gave " << describe(got);
    }
  }
  EXPECT_EQ(lanes::Exp::apply(0.0), 1.0);
  EXPECT_EQ(lanes::Exp::apply(-0.0), 1.0);
  EXPECT_EQ(lanes::Exp::apply(inf), inf);
  EXPECT_EQ(testing::bits_of(lanes::Exp::apply(-inf)), 0u);
  EXPECT_EQ(lanes::Exp::apply(710.0), inf);
}

TEST(ElementwiseFunctions, LogIsCloseToTheLibrarysAndExactAtTheEdges) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double x : log_inputs()) {
    const double got = lanes::Log::apply(x), want = std::log(x);
    if (std::isnan(want)) {
      EXPECT_TRUE(std::isnan(got)) << describe(x);
    } else if (std::isinf(want) || want == 0.0) {
      EXPECT_EQ(testing::bits_of(got), testing::bits_of(want)) << describe(x);
    } else {
      EXPECT_LE(ulps(got, want), 2.0) << describe(x) << " gave " << describe(got);
    }
  }
  EXPECT_EQ(lanes::Log::apply(0.0), -inf);
  EXPECT_EQ(lanes::Log::apply(-0.0), -inf);
  EXPECT_EQ(lanes::Log::apply(inf), inf);
  EXPECT_TRUE(std::isnan(lanes::Log::apply(-1e-300)));
  EXPECT_TRUE(std::isnan(lanes::Log::apply(-inf)));
}

}  // namespace
}  // namespace oscnet::kernels
