/*
 * Judges each epoch's loss against the first finite loss it saw, and builds a readable reason when
 * the run should stop.
 */
#include "fit/divergence_watch.h"

#include <cmath>
#include <cstdio>

namespace oscnet {
namespace {

std::string loss_text(double loss) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", loss);
  return text;
}

}  // namespace

bool DivergenceWatch::healthy(int epoch, double loss, std::string& message) {
  // A non-finite loss is rejected before any first loss is recorded, so an overflowing first epoch
  // is caught too.
  if (!std::isfinite(loss)) {
    message = "training diverged: " + what_ + " left the range of numbers in epoch " +
              std::to_string(epoch) + "; try a smaller learning rate";
    return false;
  }
  if (!started_) {
    started_ = true;
    first_ = loss;
    return true;
  }
  // A first loss of 0 has nothing to grow from: only leaving the numbers counts then.
  if (first_ > 0.0 && loss > kDivergenceGrowth * first_) {
    message = "training diverged: " + what_ + " grew from " + loss_text(first_) +
              " in the first epoch to " + loss_text(loss) + " in epoch " + std::to_string(epoch) +
              "; try a smaller learning rate";
    return false;
  }
  return true;
}

}  // namespace oscnet
