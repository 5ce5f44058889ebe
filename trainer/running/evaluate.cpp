#include "trainer/running/evaluate.h"

#include <limits>

#include "trainer/output/metrics.h"
#include "trainer/running/run_network.h"
#include "trainer/running/training_failed.h"

namespace trainer {
namespace {

// Rows [first, first + count) of row-by-row `cells` of `width` columns.
std::vector<double> rows_of(const std::vector<double>& cells, std::size_t width, std::size_t first,
                            std::size_t count) {
  return std::vector<double>(cells.begin() + static_cast<std::ptrdiff_t>(first * width),
                             cells.begin() + static_cast<std::ptrdiff_t>((first + count) * width));
}

// Judges predictions of held-out rows against the truth: the mean over the rows of the squared
// errors, each target's divided by its variance on the training rows (1 where that is 0).
class HeldOutLoss {
 public:
  explicit HeldOutLoss(const RunState& state) : state_(state) {
    const std::vector<double> training =
        rows_of(state.data.targets, state.out(), 0, state.training_rows());
    means_ = column_means(training, state.out());
    weights_.assign(state.out(), 0.0);
    for (std::size_t i = 0; i < training.size(); ++i) {
      const double d = training[i] - means_[i % state.out()];
      weights_[i % state.out()] += d * d;
    }
    for (double& w : weights_) {
      const double variance = w / static_cast<double>(state.training_rows());
      w = variance > 0.0 ? 1.0 / variance : 1.0;
    }
  }

  double of(const std::vector<double>& predicted, std::size_t first, std::size_t count) const {
    const std::size_t out = state_.out();
    double sum = 0.0;
    for (std::size_t i = 0; i < count * out; ++i) {
      const double error = predicted[i] - state_.data.targets[first * out + i];
      sum += weights_[i % out] * error * error;
    }
    return sum / static_cast<double>(count);
  }

  // The same for always predicting the training targets' mean.
  double of_mean(std::size_t first, std::size_t count) const {
    std::vector<double> predicted;
    for (std::size_t r = 0; r < count; ++r) {
      predicted.insert(predicted.end(), means_.begin(), means_.end());
    }
    return of(predicted, first, count);
  }

 private:
  const RunState& state_;
  std::vector<double> means_;
  std::vector<double> weights_;
};

}  // namespace

Outcome evaluate(const RunState& state, std::uint32_t seed, const std::vector<double>& params) {
  // Weights beyond the numbers come from a last step that overflowed, after the loss of its epoch
  // was measured: they show only here, in the trained network itself.
  if (!all_finite(params)) {
    throw TrainingFailed(
        "training diverged: the trained network's weights are not finite numbers; try a "
        "smaller --lr");
  }
  Network network = make_network(state, seed, params);
  Outcome outcome;
  outcome.training_truth = rows_of(state.data.targets, state.out(), 0, state.training_rows());
  outcome.test_truth =
      rows_of(state.data.targets, state.out(), state.test_start(), state.test_rows());
  outcome.training_predicted = predictions(network, state, 0, state.training_rows());
  outcome.training_loss = mean_loss(outcome.training_predicted, state, 0, state.training_rows());
  outcome.test_predicted = predictions(network, state, state.test_start(), state.test_rows());
  outcome.validation_loss = std::numeric_limits<double>::quiet_NaN();
  const HeldOutLoss judge(state);
  if (state.validation_rows() > 0) {
    const std::size_t first = state.validation_start();
    const std::vector<double> validation =
        predictions(network, state, first, state.validation_rows());
    outcome.validation_loss = mean_loss(validation, state, first, state.validation_rows());
    outcome.held_out_rows = "validation";
    outcome.held_out_loss = judge.of(validation, first, state.validation_rows());
    outcome.mean_held_out_loss = judge.of_mean(first, state.validation_rows());
  } else if (state.test_rows() > 0) {
    outcome.held_out_rows = "test";
    outcome.held_out_loss = judge.of(outcome.test_predicted, state.test_start(), state.test_rows());
    outcome.mean_held_out_loss = judge.of_mean(state.test_start(), state.test_rows());
  }
  if (!all_finite(outcome.training_predicted)) {
    throw TrainingFailed(
        "training diverged: the trained network's outputs are not finite numbers; try a "
        "smaller --lr");
  }
  return outcome;
}

}  // namespace trainer
