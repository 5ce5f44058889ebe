#pragma once

#include "oscnet.h"

namespace oscnet {

/// Plain gradient descent: w -= lr g.
struct GradientDescent {
  static constexpr int kCode = OSCNET_GRADIENT_DESCENT;
  static constexpr const char* kName = "gd";
  static constexpr int kSlots = 0;
  struct Counter {};
  struct Step {
    double lr;
  };
  static Step begin(Counter& /*counter*/, double lr) { return {lr}; }
  template <typename V>
  static V update(V w, V g, V* /*state*/, const Step& s) {
    return w - s.lr * g;
  }
};

}  // namespace oscnet
