// The evaluate step: the figures of known weights on a tiny hand-made set, in the data's units.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/trainer/data/made_up_state.h"
#include "trainer/running/evaluate.h"
#include "trainer/running/run_network.h"
#include "trainer/running/training_failed.h"

namespace trainer {
namespace {

// Weights work on the data's own units: training targets 0, 4, 1, test targets 7, -1.
RunState hand_made_state() {
  Options options;
  options.test_fraction = 0.4;
  // One input and one target over five rows; a test fraction of 0.4 makes the last two rows the
  // test rows.
  return made_up_state(made_up_data(1, 1, {1, 2, 3, 4, 5}, {0, 4, 1, 7, -1}), options);
}

TEST(Evaluate, ZeroWeightsPredictZeroInTheDatasUnits) {
  const RunState state = hand_made_state();
  const std::vector<double> zeros(layout_of(state).count(), 0.0);
  const Outcome outcome = evaluate(state, 1, zeros);
  EXPECT_EQ(outcome.training_truth, (std::vector<double>{0, 4, 1}));
  EXPECT_EQ(outcome.test_truth, (std::vector<double>{7, -1}));
  // Zero weights give zero in the data's units whatever the scaling, and the training loss is the
  // mean squared error: (0 + 16 + 1) / 3 = 17 / 3.
  EXPECT_EQ(outcome.training_predicted, (std::vector<double>{0, 0, 0}));
  EXPECT_EQ(outcome.test_predicted, (std::vector<double>{0, 0}));
  EXPECT_DOUBLE_EQ(outcome.training_loss, (0 + 16 + 1) / 3.0);
}

TEST(Evaluate, TheOutputBiasShiftsEveryPrediction) {
  const RunState state = hand_made_state();
  std::vector<double> params(layout_of(state).count(), 0.0);
  // With every other weight 0, the output bias alone sets every prediction.
  params.back() = 3;  // the output's bias
  const Outcome outcome = evaluate(state, 1, params);
  EXPECT_EQ(outcome.test_predicted, (std::vector<double>{3, 3}));
  // Against training targets 0, 4 and 1, an output of 3 gives squared errors 9, 1 and 4.
  EXPECT_DOUBLE_EQ(outcome.training_loss, (9 + 1 + 4) / 3.0);
}

TEST(Evaluate, WeightsBeyondTheNumbersAreADivergence) {
  const RunState state = hand_made_state();
  std::vector<double> params(layout_of(state).count(), 0.0);
  // A single infinite weight is enough for evaluate to throw TrainingFailed rather than return
  // figures.
  params.front() = std::numeric_limits<double>::infinity();
  EXPECT_THROW(evaluate(state, 1, params), TrainingFailed);
}

TEST(Evaluate, TheValidationRowsJudgeTheNetworkAgainstTheTrainingMean) {
  Options options;
  options.test_fraction = 1.0 / 3;
  options.validation_fraction = 0.25;
  // Training targets 0, 4, 2 (mean 2, variance 8/3), validation 3, test 1 and 2.
  const RunState state =
      made_up_state(made_up_data(1, 1, {1, 2, 3, 4, 5, 6}, {0, 4, 2, 3, 1, 2}), options);
  // Of six rows, 1/3 go to the test (2 rows) and 0.25 of the remaining four go to validation (1
  // row), which leaves three training rows.
  ASSERT_EQ(state.validation_rows(), 1u);
  std::vector<double> params(layout_of(state).count(), 0.0);
  params.back() = 4.0;  // every output 4
  const Outcome outcome = evaluate(state, 1, params);
  EXPECT_EQ(outcome.test_truth, (std::vector<double>{1, 2}));
  EXPECT_EQ(outcome.held_out_rows, "validation");
  // An output of 4 against the validation target 3 gives a squared error of 1.
  EXPECT_DOUBLE_EQ(outcome.validation_loss, 1.0);
  // Errors of 1 against 3 for both, each divided by the training targets' variance.
  EXPECT_DOUBLE_EQ(outcome.held_out_loss, 3.0 / 8);
  EXPECT_DOUBLE_EQ(outcome.mean_held_out_loss, 3.0 / 8);

  Options no_validation = options;
  no_validation.validation_fraction = 0.0;
  const RunState tested =
      made_up_state(made_up_data(1, 1, {1, 2, 3, 4, 5, 6}, {0, 4, 2, 3, 1, 2}), no_validation);
  const Outcome on_test = evaluate(tested, 1, params);
  EXPECT_EQ(on_test.held_out_rows, "test");
  // Without validation rows the test rows are the held-out rows, and the validation loss is NaN
  // rather than 0.
  EXPECT_TRUE(std::isnan(on_test.validation_loss));
}

}  // namespace
}  // namespace trainer
