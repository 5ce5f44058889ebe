#include "network/optimizer.h"

#include "network/kernels/dense_calls.h"

namespace oscnet {

// A gradient shaped like the value is the parameter's own; a bias fed several rows has one
// gradient row per batch row, which reduce to their column sums. A gradient that fits neither
// (no backward pass has reached the parameter yet) leaves the parameter alone.
void move_by_stored_gradient(RuleStep& rule, std::size_t p, Nodes& P) {
  const MatrixXd& g = P.grad;
  MatrixXd& v = P.value;
  if (same_shape(g, v)) {
    rule.move(p, v.data(), g.data(), v.size());
  } else if (v.rows() == 1 && g.cols() == v.cols() && g.rows() > 0) {
    MatrixXd sums;
    kernels::dense_column_sums(g, sums);
    rule.move(p, v.data(), sums.data(), v.size());
  }
}

void step_all(RuleStep& rule, const std::vector<Nodes*>& parameters) {
  for (std::size_t p = 0; p < parameters.size(); ++p) {
    move_by_stored_gradient(rule, p, *parameters[p]);
  }
}

void G_D_Optimizer::step() {
  run_.begin(lr);
  step_all(run_, params);
}

Adagrad_Optimizer::Adagrad_Optimizer(const std::vector<Nodes*>& list, double learning_rate)
    : Optimizer(list, learning_rate) {
  run_.state.make(list);
}

void Adagrad_Optimizer::step() {
  run_.begin(lr);
  step_all(run_, params);
}

}  // namespace oscnet
