#pragma once

#include "network/kernels/lanes.h"
#include "oscnet.h"

namespace oscnet {

/// Adam with bias correction and the usual constants: m and v are running means of g and g^2,
/// and w -= lr (m / (1 - b1^t)) / (sqrt(v / (1 - b2^t)) + eps), t counting this network's Adam
/// steps from 1.
struct Adam {
  static constexpr int kCode = OSCNET_ADAM;
  static constexpr const char* kName = "adam";
  static constexpr int kSlots = 2;
  static constexpr double kBeta1 = 0.9;
  static constexpr double kBeta2 = 0.999;
  static constexpr double kEpsilon = 1e-8;
  /// b1^t and b2^t as running products, exact in every arithmetic that rounds each product.
  struct Counter {
    double beta1_power = 1.0;
    double beta2_power = 1.0;
  };
  struct Step {
    double lr;
    double correction1;  ///< 1 - b1^t
    double correction2;  ///< 1 - b2^t
  };
  static Step begin(Counter& counter, double lr) {
    counter.beta1_power *= kBeta1;
    counter.beta2_power *= kBeta2;
    return {lr, 1.0 - counter.beta1_power, 1.0 - counter.beta2_power};
  }
  template <typename V>
  static V update(V w, V g, V* state, const Step& s) {
    using lanes::sqrt;
    V& m = state[0];
    V& v = state[1];
    m = kBeta1 * m + (1.0 - kBeta1) * g;
    v = kBeta2 * v + (1.0 - kBeta2) * (g * g);
    return w - s.lr * (m / s.correction1) / (sqrt(v / s.correction2) + kEpsilon);
  }
};

}  // namespace oscnet
