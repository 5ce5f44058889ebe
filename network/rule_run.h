#pragma once

#include "network/rule_step.h"
#include "network/update_rule.h"

namespace oscnet {

/// A rule's steps over a network, with the rule's state for that network.
template <typename Rule>
class RuleRun final : public RuleStep {
 public:
  void begin(double lr) override { step_ = Rule::begin(state.counter, lr); }

  void move(std::size_t p, double* w, const double* g, Eigen::Index count) override {
    double* slots[kSlotArray];
    slots_of(p, slots);
    for (Eigen::Index k = 0; k < count; ++k) move_one(w[k], g[k], slots, k);
  }

  void move_outer(std::size_t p, double* w, const double* x, Eigen::Index n, const double* g,
                  Eigen::Index u, double* kept) override {
    double* slots[kSlotArray];
    slots_of(p, slots);
    for (Eigen::Index j = 0; j < u; ++j) {
      const double gj = g[j];
      for (Eigen::Index k = 0; k < n; ++k) {
        const Eigen::Index at = j * n + k;
        const double G = x[k] * gj;
        if (kept != nullptr) kept[at] = G;
        move_one(w[at], G, slots, at);
      }
    }
  }

  RuleState<Rule> state;

 private:
  static constexpr int kSlotArray = Rule::kSlots > 0 ? Rule::kSlots : 1;

  void slots_of(std::size_t p, double** slots) {
    for (int s = 0; s < Rule::kSlots; ++s) slots[s] = state.slot(p, s);
  }

  void move_one(double& w, double g, double* const* slots, Eigen::Index at) const {
    double values[kSlotArray];
    for (int s = 0; s < Rule::kSlots; ++s) values[s] = slots[s][at];
    w = Rule::update(w, g, values, step_);
    for (int s = 0; s < Rule::kSlots; ++s) slots[s][at] = values[s];
  }

  typename Rule::Step step_{};
};

}  // namespace oscnet
