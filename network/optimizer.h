#pragma once

#include <vector>

#include "network/rule_run.h"
#include "network/rules/adagrad.h"
#include "network/rules/gradient_descent.h"
#include "nodes/nodes.h"

namespace oscnet {

/// An update rule over a fixed list of parameters. Used as an object of its concrete class;
/// the destructor frees the list copy only, never the nodes.
class Optimizer {
 public:
  /// One update of every parameter from the gradient the backward pass left in it.
  virtual void step() {}

  double lr = 0.0;             ///< learning rate, fixed for the optimizer's life
  std::vector<Nodes*> params;  ///< copy of the parameter list it was made from (non-owning)

 protected:
  Optimizer(const std::vector<Nodes*>& list, double learning_rate)
      : lr(learning_rate), params(list) {}
};

/// Plain gradient descent: value -= lr * gradient.
class G_D_Optimizer final : public Optimizer {
 public:
  G_D_Optimizer(const std::vector<Nodes*>& list, double learning_rate)
      : Optimizer(list, learning_rate) {}
  void step() override;

 private:
  RuleRun<GradientDescent> run_;
};

/// Adagrad: each coefficient moves by lr * g / sqrt(sum of its squared gradients + 1e-10).
class Adagrad_Optimizer final : public Optimizer {
 public:
  /// Starts every accumulator at zero, shaped like its parameter's value.
  Adagrad_Optimizer(const std::vector<Nodes*>& list, double learning_rate);
  void step() override;

 private:
  RuleRun<Adagrad> run_;

 public:
  /// Running sums of squared gradients, one per parameter: the rule's own state.
  std::vector<MatrixXd>& accum = run_.state.slots;
};

/// Every parameter of `parameters` moved once by `rule` from its stored gradient.
void step_all(RuleStep& rule, const std::vector<Nodes*>& parameters);

}  // namespace oscnet
