#pragma once

#include "network/kernels/kernel_dispatch.h"
#include "network/rule_step.h"
#include "network/update_rule.h"

namespace oscnet {

/// A rule's steps over a network, with the rule's state for that network. Coefficients move
/// through the kernels of the processor's level, which give every level the same bits.
template <typename Rule>
class RuleRun final : public RuleStep {
 public:
  void begin(double lr) override { step_ = Rule::begin(state.counter, lr); }

  void move(std::size_t p, double* w, const double* g, Eigen::Index count) override {
    double* slots[kSlotArray];
    slots_of(p, slots);
    kernels::kernels().rules[Rule::kCode].flat(w, g, slots, count, &step_);
  }

  void move_outer(std::size_t p, double* w, const double* x, Eigen::Index n, const double* g,
                  Eigen::Index u, double* kept) override {
    double* slots[kSlotArray];
    slots_of(p, slots);
    kernels::kernels().rules[Rule::kCode].outer(w, x, n, g, u, slots, &step_, kept);
  }

  RuleState<Rule> state;

 private:
  static constexpr int kSlotArray = Rule::kSlots > 0 ? Rule::kSlots : 1;

  void slots_of(std::size_t p, double** slots) {
    for (int s = 0; s < Rule::kSlots; ++s) slots[s] = state.slot(p, s);
  }

  typename Rule::Step step_{};
};

}  // namespace oscnet
