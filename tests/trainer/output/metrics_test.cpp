// The error figures reported after training, against sums done by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "trainer/output/metrics.h"

namespace trainer {
namespace {

TEST(Metrics, OneColumnByHandAtAnyScale) {
  // Errors 0.5, 0, -1, 1: mean square 2.25 / 4. Truth mean 2.5, variance 5 / 4. Powers of two
  // scale every sum exactly; the normalized error does not change.
  for (const double scale : {1.0 / 1024, 1.0, 1024.0}) {
    std::vector<double> predicted = {1.5, 2, 2, 5};
    std::vector<double> truth = {1, 2, 3, 4};
    for (double& value : predicted) value *= scale;
    for (double& value : truth) value *= scale;
    const ErrorFigures figures = error_figures(predicted, truth, 1);
    // RMSE is in the data's units, so it scales with the inputs: the square root of 2.25 / 4 is
    // 0.75.
    EXPECT_DOUBLE_EQ(figures.rmse, 0.75 * scale);
    // The normalized error is the square root of squared error over squared deviation from the
    // truth mean. Both sums scale alike, so it stays the square root of 2.25 / 5 at every scale.
    EXPECT_DOUBLE_EQ(figures.nrmse, std::sqrt(2.25 / 5));
  }
}

// RMSE pools every cell, giving the square root of (5 + 200) / 6. The normalized error instead
// averages each column's ratio before the root, so column b's large values do not outweigh column
// a.
TEST(Metrics, ColumnsAreNormalizedSeparatelyThenAveraged) {
  // Column a: truth 1, 3, 5 (squares about the mean 8), errors 1, 0, -2 (squares 5).
  // Column b: truth 10, 20, 60 (1400), errors 0, 10, -10 (200).
  const ErrorFigures figures = error_figures({2, 10, 3, 30, 3, 50}, {1, 10, 3, 20, 5, 60}, 2);
  EXPECT_DOUBLE_EQ(figures.rmse, std::sqrt(205.0 / 6));
  EXPECT_DOUBLE_EQ(figures.nrmse, std::sqrt((5.0 / 8 + 200.0 / 1400) / 2));
}

// The three columns have ranges 10, 20 and 30 and take both signs. Predicting a column's own mean
// makes its squared error equal its squared deviation, so every column's ratio is 1 up to
// rounding.
TEST(Metrics, PredictingEachColumnsMeanScoresOne) {
  const std::size_t width = 3;
  const std::size_t rows = 50;
  std::mt19937 random(5);
  std::vector<double> truth(width * rows);
  for (std::size_t i = 0; i < truth.size(); ++i) {
    truth[i] = static_cast<double>(i % width + 1) * 10.0 *
               std::uniform_real_distribution<double>(-1.0, 1.0)(random);
  }
  std::vector<double> sums(width, 0.0);
  for (std::size_t i = 0; i < truth.size(); ++i) sums[i % width] += truth[i];
  std::vector<double> means(truth.size());
  for (std::size_t i = 0; i < truth.size(); ++i) means[i] = sums[i % width] / rows;

  EXPECT_NEAR(error_figures(means, truth, width).nrmse, 1.0, 1e-14);
  const std::vector<double> column_mean = column_means(truth, width);
  for (std::size_t c = 0; c < width; ++c) EXPECT_NEAR(column_mean[c], means[c], 1e-14);

  // An exact prediction gives exactly zero for both figures, not just a near-zero value.
  const ErrorFigures perfect = error_figures(truth, truth, width);
  EXPECT_EQ(perfect.rmse, 0.0);
  EXPECT_EQ(perfect.nrmse, 0.0);
}

// Column b's truth is 2 and 2, with no deviation, so its ratio is 0 / 0 and the averaged
// normalized error is NaN. The single error of 1 over 4 cells still gives an RMSE of the square
// root of 0.25, which is 0.5.
TEST(Metrics, ConstantTruthOrNoRowsHasNoNormalizedError) {
  const ErrorFigures constant = error_figures({1, 3, 2, 2}, {1, 2, 2, 2}, 2);
  EXPECT_DOUBLE_EQ(constant.rmse, 0.5);
  EXPECT_TRUE(std::isnan(constant.nrmse));

  // With no rows, even the RMSE is 0 / 0, so it is NaN.
  const ErrorFigures empty = error_figures({}, {}, 2);
  EXPECT_TRUE(std::isnan(empty.rmse));
  EXPECT_TRUE(std::isnan(empty.nrmse));
}

}  // namespace
}  // namespace trainer
