#pragma once

#include <string>
#include <utility>

namespace oscnet {

/// A loss this many times its first epoch's has diverged, long before it overflows.
constexpr double kDivergenceGrowth = 1e6;

/// Watches one loss from epoch to epoch: a run whose loss has left the range of numbers, or grown
/// kDivergenceGrowth times its first epoch's, never comes back, and stopping early saves its
/// epochs.
class DivergenceWatch {
 public:
  /// `what` names the loss in messages: "the loss", "the validation loss".
  explicit DivergenceWatch(std::string what) : what_(std::move(what)) {}

  /// Takes the loss after `epoch` (counted from 1); false, with `message` saying what happened,
  /// when it diverged.
  bool healthy(int epoch, double loss, std::string& message);

 private:
  std::string what_;
  double first_ = 0.0;
  bool started_ = false;
};

}  // namespace oscnet
