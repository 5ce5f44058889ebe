#include "network/evaluation_plan.h"

#include <algorithm>

#include "network/backward.h"
#include "network/optimizer.h"
#include "nodes/linear_nodes.h"

namespace oscnet {

EvaluationPlan make_plan(Nodes* loss, Nodes* output, const std::vector<Nodes*>& parameters) {
  EvaluationPlan made;
  forward_order(loss, made.forward);
  // The output node's subtree is the left part of the loss's, so it is evaluated first.
  const auto output_at = std::find(made.forward.begin(), made.forward.end(), output);
  made.output_steps = static_cast<std::size_t>(output_at - made.forward.begin()) + 1;
  backward_order(loss, made.backward);
  // Leaves pass nothing on: handling them does nothing.
  made.backward.erase(std::remove_if(made.backward.begin(), made.backward.end(),
                                     [](const Nodes* N) { return !N->left && !N->right; }),
                      made.backward.end());
  made.training = training_steps(made.backward, parameters);
  // What follows the last layer (a softmax over its sums) is not a layer's part.
  std::size_t layers_end = made.output_steps;
  while (layers_end > 0 && dynamic_cast<Add*>(made.forward[layers_end - 1]) == nullptr &&
         dynamic_cast<ElementwiseNode*>(made.forward[layers_end - 1]) == nullptr) {
    --layers_end;
  }
  made.dense = dense_layers({made.forward.begin(), made.forward.begin() + layers_end});
  made.dense_steps = made.dense.empty() ? 0 : layers_end;
  return made;
}

// Bounds read once: compute() could write anything, so the compiler would reload them per node.
void evaluate_output_steps(const EvaluationPlan& plan) {
  if (!plan.dense.empty()) evaluate_dense(plan.dense);
  Nodes* const* step = plan.forward.data() + plan.dense_steps;
  for (Nodes* const* const end = plan.forward.data() + plan.output_steps; step != end; ++step) {
    (*step)->compute();
  }
}

void run_training(EvaluationPlan& plan, const std::vector<Nodes*>& parameters, RuleStep& rule,
                  double learning_rate, int iterations, bool keep_last_gradients) {
  for (int i = 0; i < iterations; ++i) {
    evaluate_output_steps(plan);
    // Then the loss's own steps.
    for (std::size_t k = plan.output_steps; k < plan.forward.size(); ++k) {
      plan.forward[k]->compute();
    }
    if (!plan.gradients_sized) {
      backward_along(plan.backward);
      // Begun only now: had the pass run out of memory, the rule would not have counted a step.
      rule.begin(learning_rate);
      step_all(rule, parameters);
      plan.gradients_sized = true;
    } else {
      rule.begin(learning_rate);
      backward_updating(plan.training, rule, keep_last_gradients && i == iterations - 1);
    }
  }
}

}  // namespace oscnet
