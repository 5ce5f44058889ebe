// The softmax output and its cross-entropy loss: worked values, the extremes of the exponential,
// and the gradient against central differences.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "gradient_check.h"
#include "matrix_literals.h"
#include "nodes/cross_entropy.h"
#include "nodes/leaf_nodes.h"
#include "nodes/softmax.h"

namespace oscnet {
namespace {

using testing::matrix;
using testing::row;

// Softmax over logits and the loss over it against a target, as a network puts them.
struct Output {
  Output(MatrixXd z, MatrixXd t) : logits(std::move(z)), target(std::move(t)) {}
  double loss() {
    probabilities.compute();
    entropy.compute();
    return entropy.value(0, 0);
  }
  Input logits;
  Const target;
  Softmax probabilities{logits};
  CrossEntropy entropy{probabilities, target};
};

TEST(Softmax, RowsOfProbabilitiesAsTheTextbookFormulaGivesThem) {
  Output out(matrix(2, 3, {1, 2, 3, 0.5, 0.5, -2}), MatrixXd::Zero(2, 3));
  out.probabilities.compute();
  for (Eigen::Index i = 0; i < 2; ++i) {
    long double total = 0;
    for (Eigen::Index j = 0; j < 3; ++j) total += std::exp((long double)out.logits.value(i, j));
    double sum = 0;
    for (Eigen::Index j = 0; j < 3; ++j) {
      const long double expected = std::exp((long double)out.logits.value(i, j)) / total;
      EXPECT_NEAR(out.probabilities.value(i, j), static_cast<double>(expected), 4e-16);
      sum += out.probabilities.value(i, j);
    }
    EXPECT_NEAR(sum, 1.0, 1e-15);
  }
}

TEST(Softmax, LargeOutputsOverflowNothingAndTinyProbabilitiesGiveNoInfinity) {
  // exp(1000) overflows; the shift by the row's maximum keeps every exponential at most 1.
  Output out(row({1000, 999, -1000}), row({0, 0, 1}));
  const double loss = out.loss();
  const double e = std::exp(-1.0);
  EXPECT_DOUBLE_EQ(out.probabilities.value(0, 0), 1 / (1 + e));
  EXPECT_DOUBLE_EQ(out.probabilities.value(0, 1), e / (1 + e));
  EXPECT_EQ(out.probabilities.value(0, 2), 0.0);  // underflows
  // -log p_2 = 2000 + log(1 + e^-1), finite although p_2 is 0.
  EXPECT_DOUBLE_EQ(loss, 2000.0 + std::log1p(e));
  // A zero target ignores its probability, however small: the term is 0, not 0 * -inf.
  Output sure(row({0, -800, 3}), row({0, 0, 1}));
  EXPECT_TRUE(std::isfinite(sure.loss()));
  EXPECT_NEAR(sure.loss(), std::log1p(std::exp(-3.0)), 1e-15);
}

TEST(CrossEntropy, WorkedValueIsTheMeanOverRowsOfEachRowsEntropy) {
  // Row 1: one-hot on class 1; row 2: probabilities as target.
  Output out(matrix(2, 3, {2, 0, -1, 0, 0, 0}), matrix(2, 3, {0, 1, 0, 0.25, 0.25, 0.5}));
  const double log_sum = std::log(std::exp(2.0) + 1.0 + std::exp(-1.0));
  const double first = log_sum - 0.0;   // -log p_1 = log sum - z_1
  const double second = std::log(3.0);  // uniform: -sum t log(1/3)
  EXPECT_NEAR(out.loss(), (first + second) / 2.0, 1e-15);
}

TEST(CrossEntropy, GradientIntoTheLogitsIsPMinusTOverRowsAsDifferencesFindIt) {
  Output out(matrix(2, 4, {0.3, -1.2, 2.0, 0.1, -0.5, 0.4, 0.0, 1.5}),
             matrix(2, 4, {0, 0, 1, 0, 0.1, 0.2, 0.3, 0.4}));
  const MatrixXd numeric =
      testing::central_differences(out.logits.value, [&] { return out.loss(); });
  out.loss();
  out.entropy.backprop();
  out.probabilities.backprop();
  // Through the general pass: the softmax's local derivative is ones, its gradient the loss's.
  const MatrixXd analytic = out.probabilities.local_grad.cwiseProduct(out.logits.local_grad);
  EXPECT_LT((analytic - numeric).cwiseAbs().maxCoeff(), 1e-9) << analytic << "\n" << numeric;
  // The direct chain rule gives the same.
  out.entropy.grad.setOnes(2, 4);
  ASSERT_TRUE(out.entropy.chain_to_operands());
  ASSERT_TRUE(out.probabilities.chain_to_operands());
  EXPECT_EQ(out.logits.grad, analytic);
}

}  // namespace
}  // namespace oscnet
