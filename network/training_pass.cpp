#include "network/training_pass.h"

#include <algorithm>
#include <unordered_map>

#include "network/backward.h"
#include "network/kernels/dense_calls.h"
#include "nodes/linear_nodes.h"

namespace oscnet {
namespace {

// A layer's product x W: the input's gradient first, with W as it was, then the weights move by
// their gradient x^T g: for one row weight (k, j) by x_k g_j as it is formed, for a batch by the
// weight-gradient product, stored in W's gradient first. Returns false, doing nothing, for other
// shapes.
bool update_weights(Dot& product, RuleStep& rule, std::size_t p, bool keep_gradients) {
  Nodes& W = *product.right;
  const MatrixXd& x = product.left->value;
  if (!product.shapes_chain()) return false;
  const Eigen::Index n = W.value.rows(), u = W.value.cols();
  // Sized by the general pass that came first; a batch keeps its gradient here.
  if (x.rows() > 1 && !same_shape(W.grad, W.value)) return false;
  // A leaf's gradient is read by nothing in the pass.
  const Nodes& below = *product.left;
  if (keep_gradients || below.left != nullptr || below.right != nullptr) product.chain_to_left();
  if (x.rows() > 1) {
    product.chain_to_right();
    rule.move(p, W.value.data(), W.grad.data(), W.value.size());
    return true;
  }
  double* kept = nullptr;
  if (keep_gradients) {
    reshape(W.grad, n, u);
    kept = W.grad.data();
  }
  rule.move_outer(p, W.value.data(), x.data(), n, product.grad.data(), u, kept);
  return true;
}

// A layer's sum z + b: z's gradient is this one, and so is the bias's, which for a batch is the
// sum of its rows, summed by the kernels into the bias's gradient. Returns false, doing nothing,
// for other shapes.
bool update_bias(Nodes& sum, RuleStep& rule, std::size_t p, bool keep_gradients) {
  Nodes& b = *sum.right;
  const MatrixXd& g = sum.grad;
  if (!same_shape(g, sum.left->value)) return false;
  // The general pass that came first gave every gradient its shape, so a plain copy will do.
  const auto give = [&g](MatrixXd& to) {
    if (same_shape(to, g)) {
      std::copy_n(g.data(), g.size(), to.data());
    } else {
      to = g;
    }
  };
  if (g.rows() > 1) {
    if (g.cols() != b.value.cols() || b.value.rows() != 1) return false;
    if (sum.left->requires_grad) give(sum.left->grad);
    // The general pass left the gradient of every row here: its sums take their place.
    kernels::dense_column_sums(g, b.grad);
    rule.move(p, b.value.data(), b.grad.data(), b.value.size());
    return true;
  }
  if (!same_shape(g, b.value)) return false;
  if (sum.left->requires_grad) give(sum.left->grad);
  if (keep_gradients) give(b.grad);
  rule.move(p, b.value.data(), g.data(), g.size());
  return true;
}

}  // namespace

std::vector<TrainingStep> training_steps(const std::vector<Nodes*>& order,
                                         const std::vector<Nodes*>& parameters) {
  std::unordered_map<const Nodes*, int> index;
  for (std::size_t p = 0; p < parameters.size(); ++p) {
    index.emplace(parameters[p], static_cast<int>(p));
  }
  std::vector<TrainingStep> steps;
  steps.reserve(order.size());
  for (Nodes* N : order) {
    TrainingStep step;
    step.node = N;
    if (N->right != nullptr && N->right->requires_grad) {
      const auto found = index.find(N->right);
      if (found != index.end()) step.parameter = found->second;
    }
    if (step.parameter >= 0) {
      using Update = TrainingStep::Update;
      step.update = dynamic_cast<Dot*>(N)   ? Update::weights
                    : dynamic_cast<Add*>(N) ? Update::bias
                                            : Update::stored;
    }
    steps.push_back(step);
  }
  return steps;
}

void backward_updating(const std::vector<TrainingStep>& steps, RuleStep& rule,
                       bool keep_gradients) {
  using Update = TrainingStep::Update;
  for (const TrainingStep& step : steps) {
    Nodes& N = *step.node;
    const auto p = static_cast<std::size_t>(step.parameter);
    if (step.update == Update::weights &&
        update_weights(static_cast<Dot&>(N), rule, p, keep_gradients)) {
      continue;
    }
    if (step.update == Update::bias && update_bias(N, rule, p, keep_gradients)) continue;
    backward_step(N);
    // Shapes that the fused updates do not take: the parameter's gradient is stored, and moves it.
    if (step.parameter >= 0) move_by_stored_gradient(rule, p, *N.right);
  }
}

}  // namespace oscnet
