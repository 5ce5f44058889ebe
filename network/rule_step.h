#pragma once

#include <cstddef>

#include "nodes/nodes.h"

namespace oscnet {

/// One step of an update rule over a network's parameters, as the passes see it: whatever the
/// rule, a parameter moves through these. Parameter p is the p-th of the network's list; its
/// state, if the rule keeps any, is the network's.
class RuleStep {
 public:
  virtual ~RuleStep() = default;
  /// Starts a step of the whole network at learning rate `lr` (Adam counts its steps here).
  virtual void begin(double lr) = 0;
  /// Moves the `count` coefficients of parameter p at `w` by their gradients `g`.
  virtual void move(std::size_t p, double* w, const double* g, Eigen::Index count) = 0;
  /// Moves the n x u weights of parameter p at `w` (column by column) by the gradient of one
  /// row: weight (k, j) by x_k g_j, fma(x_k, g_j, +0.0) as the weight-gradient product forms it.
  /// With `kept`, the gradients are also stored there (n x u).
  virtual void move_outer(std::size_t p, double* w, const double* x, Eigen::Index n,
                          const double* g, Eigen::Index u, double* kept) = 0;

 protected:
  RuleStep() = default;
  RuleStep(const RuleStep&) = default;
  RuleStep& operator=(const RuleStep&) = default;
};

/// Moves parameter p of `rule` by the gradient the backward pass left in it: its own, or the
/// column sums of a bias fed several rows. A parameter without a usable gradient is left alone.
void move_by_stored_gradient(RuleStep& rule, std::size_t p, Nodes& P);

}  // namespace oscnet
