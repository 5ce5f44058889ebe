#pragma once

// The per-rule flat updates: an optimizer's rule applied along a whole parameter array at once.
//
// A rule is a type with
//     template <class V> static V step(V weight, V gradient, double rate)
// written with the lane operations only, so that every level gives the same bits. Each level's
// table holds one kernel per rule of FlatRules, in that order, which is the order of FlatRule in
// kernel_table.h: to add a rule, define it here, append it to FlatRules and to FlatRule.

#include "network/kernels/kernel_table.h"
#include "network/kernels/lane_access.h"

namespace oscnet::kernels {
namespace {

/// w = w - rate g.
struct GradientDescent {
  template <class V>
  static V step(V weight, V gradient, double rate) {
    return weight - rate * gradient;
  }
};

template <class... Rules>
struct RuleList {};

using FlatRules = RuleList<GradientDescent>;

template <class V, class Rule>
void flat_update(double* weights, const double* gradients, Index count, double rate) {
  constexpr Index kWidth = lanes::width_of<V>;
  Index i = 0;
  for (; i + kWidth <= count; i += kWidth) {
    const V w = lanes::load<V>(weights + i);
    lanes::store(weights + i, Rule::step(w, lanes::load<V>(gradients + i), rate));
  }
  for (; i < count; ++i) weights[i] = Rule::step(weights[i], gradients[i], rate);
}

}  // namespace
}  // namespace oscnet::kernels
