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

// Every rule's kernels against the rule's own step on doubles: flat arrays and one row's outer
// product, at every length, tails included, with the rule's state moving alike. Short columns are
// moved several at a time, so the shapes include columns that fill such a run and spill over.
template <class Rule>
void expect_rule_kernels_give_the_double_bits(const KernelTable& table) {
  std::mt19937_64 random(23);
  typename Rule::Counter counter{};
  const typename Rule::Step step = Rule::begin(counter, 0.125);
  constexpr int kSlots = Rule::kSlots > 0 ? Rule::kSlots : 1;
  for (Index n : {1, 3, 8, 17, 100, 257}) {
    for (Index u : {1, 2, 5, 7}) {
      const Index count = n * u;
      std::vector<double> w = testing::random_matrix(count, random, 0.1);
      const std::vector<double> x = testing::random_matrix(n, random, 0.1);
      const std::vector<double> g = testing::random_matrix(u, random, 0.1);
      std::vector<std::vector<double>> slots(kSlots, testing::random_matrix(count, random, 0.01));
      for (auto& slot : slots) {
        for (double& v : slot) v = std::fabs(v);  // sums of squares are never negative
      }
      std::vector<double> want = w, kept(count, 7.0);
      std::vector<std::vector<double>> want_slots = slots;
      for (Index j = 0; j < u; ++j) {
        for (Index k = 0; k < n; ++k) {
          const Index at = j * n + k;
          double state[kSlots];
          for (int s = 0; s < Rule::kSlots; ++s) state[s] = want_slots[s][at];
          want[at] = Rule::update(want[at], std::fma(x[k], g[j], 0.0), state, step);
          for (int s = 0; s < Rule::kSlots; ++s) want_slots[s][at] = state[s];
        }
      }
      double* pointers[kSlots];
      for (int s = 0; s < kSlots; ++s) pointers[s] = slots[s].data();
      table.rules[Rule::kCode].outer(w.data(), x.data(), n, g.data(), u, pointers, &step,
                                     kept.data());
      for (Index i = 0; i < count; ++i) {
        ASSERT_TRUE(same(w[i], want[i])) << Rule::kName << " " << n << "x" << u << " at " << i;
        ASSERT_TRUE(same(kept[i], std::fma(x[i % n], g[i / n], 0.0)));
        for (int s = 0; s < Rule::kSlots; ++s) ASSERT_TRUE(same(slots[s][i], want_slots[s][i]));
      }
      // The flat kernel, with the kept gradients as its own: the same step again.
      for (Index i = 0; i < count; ++i) {
        double state[kSlots];
        for (int s = 0; s < Rule::kSlots; ++s) state[s] = want_slots[s][i];
        want[i] = Rule::update(want[i], kept[i], state, step);
        for (int s = 0; s < Rule::kSlots; ++s) want_slots[s][i] = state[s];
      }
      table.rules[Rule::kCode].flat(w.data(), kept.data(), pointers, count, &step);
      for (Index i = 0; i < count; ++i) ASSERT_TRUE(same(w[i], want[i])) << Rule::kName << i;
    }
  }
}

template <class... Rules>
void expect_every_rule(const KernelTable& table, RuleList<Rules...>) {
  (expect_rule_kernels_give_the_double_bits<Rules>(table), ...);
}

TEST_P(ElementwiseKernels, EveryRuleMovesAsItsOwnStepOnDoubles) {
  expect_every_rule(*table_, UpdateRules{});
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
