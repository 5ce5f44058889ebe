#pragma once

#include "oscnet.h"

namespace oscnet {

/// Heavy-ball momentum 0.9: b = 0.9 b + g, w -= lr b. The velocity b starts at zero, so the
/// first step takes b = g.
struct Momentum {
  static constexpr int kCode = OSCNET_MOMENTUM;
  static constexpr const char* kName = "momentum";
  static constexpr int kSlots = 1;
  static constexpr double kMomentum = 0.9;
  struct Counter {};
  struct Step {
    double lr;
  };
  static Step begin(Counter& /*counter*/, double lr) { return {lr}; }
  template <typename V>
  static V update(V w, V g, V* state, const Step& s) {
    V& velocity = state[0];
    velocity = kMomentum * velocity + g;
    return w - s.lr * velocity;
  }
};

}  // namespace oscnet
