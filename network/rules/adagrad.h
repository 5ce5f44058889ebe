#pragma once

#include "network/kernels/lanes.h"
#include "oscnet.h"

namespace oscnet {

/// Adagrad: each coefficient moves by lr g / sqrt(A + 1e-10), where A sums its squared
/// gradients, this one included. The constant sits inside the root, which it keeps defined
/// while A is zero.
struct Adagrad {
  static constexpr int kCode = OSCNET_ADAGRAD;
  static constexpr const char* kName = "adagrad";
  static constexpr int kSlots = 1;
  struct Counter {};
  struct Step {
    double lr;
  };
  static Step begin(Counter& /*counter*/, double lr) { return {lr}; }
  template <typename V>
  static V update(V w, V g, V* state, const Step& s) {
    using lanes::sqrt;
    V& sums = state[0];
    sums = sums + g * g;
    return w - s.lr * (g / sqrt(sums + 1e-10));
  }
};

}  // namespace oscnet
