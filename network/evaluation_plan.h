#pragma once

#include <cstddef>
#include <vector>

#include "network/dense_layers.h"
#include "network/rule_step.h"
#include "network/training_pass.h"
#include "nodes/nodes.h"

namespace oscnet {

/// The order of evaluation of a network, worked out once when it is built: the nodes with
/// operands as forward() from the loss computes them (the first `output_steps` of them
/// evaluate the output node), and as backward() from the loss handles them.
/// The backward order again as the training pass takes it, with the parameters it updates.
struct EvaluationPlan {
  std::vector<Nodes*> forward;
  std::size_t output_steps = 0;
  std::vector<Nodes*> backward;
  std::vector<TrainingStep> training;
  /// The output's first `dense_steps` steps as layers, for the single-row pass; empty when they
  /// are not all layers. The steps after them (a softmax) are computed as nodes.
  std::vector<DenseLayer> dense;
  std::size_t dense_steps = 0;
  /// Whether a general pass has given every gradient its shape, so that training passes that
  /// move parameters as they go allocate nothing.
  bool gradients_sized = false;
};

/// The plan of the network rooted at `loss`, whose output node is `output` and whose parameters
/// are `parameters`.
EvaluationPlan make_plan(Nodes* loss, Nodes* output, const std::vector<Nodes*>& parameters);

/// Evaluates the output's steps of `plan`, layer by layer where it has layers.
void evaluate_output_steps(const EvaluationPlan& plan);

/// `iterations` steps of forward, backward and a step of `rule` along `plan`, whose parameters
/// are `parameters`. Each step begins one of the rule at `learning_rate`. With
/// `keep_last_gradients` the last step leaves every gradient stored as the general pass stores
/// it, for callers that read them; without, weight gradients are never written. The first pass
/// of a plan sizes every gradient before any parameter moves, so that running out of memory
/// leaves the parameters as they were.
void run_training(EvaluationPlan& plan, const std::vector<Nodes*>& parameters, RuleStep& rule,
                  double learning_rate, int iterations, bool keep_last_gradients);

}  // namespace oscnet
