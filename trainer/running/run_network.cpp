/*
 * Builds networks from a RunState and measures them. layout_of and make_network follow the state's
 * widths, predictions and mean_loss evaluate a range of rows, and check_network and
 * check_loaded_outputs raise errors before training starts. Rows are laid out one after another,
 * so row i's values start at i * out() in both the predictions and the targets.
 */
#include "trainer/running/run_network.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "trainer/input/input_error.h"

namespace trainer {

WeightLayout layout_of(const RunState& state) {
  WeightLayout layout;
  layout.widths.push_back(static_cast<int>(state.in()));
  for (const HiddenLayer& layer : state.layers) layout.widths.push_back(layer.units);
  layout.widths.push_back(static_cast<int>(state.out()));
  return layout;
}

Network make_network(const RunState& state, std::uint32_t seed, const std::vector<double>& params) {
  Network network(static_cast<int>(state.in()), static_cast<int>(state.out()), state.layers, seed,
                  state.loss);
  // Replaces the seeded first weights with `params`.
  network.set_params(params);
  return network;
}

std::vector<double> predictions(Network& network, const RunState& state, std::size_t first,
                                std::size_t count) {
  std::vector<double> predicted(count * state.out());
  // With count 0 the library is not called and the result is empty.
  if (count > 0) network.predict_rows(state.data.input_row(first), count, predicted.data());
  return predicted;
}

double mean_loss(const std::vector<double>& predicted, const RunState& state, std::size_t first,
                 std::size_t count) {
  const double* targets = state.data.targets.data() + first * state.out();
  double sum = 0.0;
  for (std::size_t i = 0; i < count * state.out(); ++i) {
    // For the softmax, a target of 0 adds nothing, so a zero probability is never passed to log
    // where its target is 0. Elsewhere the clamp to denorm_min keeps each log finite.
    if (state.softmax()) {
      // Probabilities that underflow count as the smallest double, as in the library's fit.
      if (targets[i] != 0.0) {
        sum -= targets[i] *
               std::log(std::max(predicted[i], std::numeric_limits<double>::denorm_min()));
      }
    } else {
      const double error = predicted[i] - targets[i];
      sum += error * error;
    }
  }
  // Divides by rows, not by rows times outputs. Two rows of one output with errors 1 and 3 give (1
  // + 9) / 2 = 5. A count of 0 gives 0 / 0.
  return sum / static_cast<double>(count);
}

bool all_finite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

void check_network(const RunState& state) {
  // Seed 0 is enough, because only construction is wanted. Its exceptions reach the caller, and
  // the network is dropped at once.
  [[maybe_unused]] const Network probe(static_cast<int>(state.in()), static_cast<int>(state.out()),
                                       state.layers, 0, state.loss);
}

void check_loaded_outputs(const RunState& state) {
  // Uses run 0's seed and checks the training rows only.
  Network network = network_of(state.loaded, state.seed(0));
  const std::vector<double> outputs = predictions(network, state, 0, state.training_rows());
  if (!all_finite(outputs) || !std::isfinite(mean_loss(outputs, state, 0, state.training_rows()))) {
    throw InputError(state.loaded.path +
                     ": its network's outputs on this data are beyond the range of numbers");
  }
}

}  // namespace trainer
