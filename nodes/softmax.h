#pragma once

#include "nodes/nodes.h"

namespace oscnet {

/// The softmax of each row of its operand (the output layer's sums): probabilities that sum to
/// 1. It is made for the cross-entropy loss, which hands it the gradient with respect to its
/// operand already (p - t): the softmax passes its gradient down unchanged.
class Softmax : public Nodes {
 public:
  explicit Softmax(Nodes& operand) { link_copying_value(operand); }
  /// p_j = exp(z_j - max z) / sum_k exp(z_k - max z), row by row: no exponential overflows.
  void compute() override;
  /// Ones into the operand: the loss's gradient goes through as it is.
  void backprop() override;
  /// This gradient into the operand.
  bool chain_to_operands() override;

  /// The library's own exp, the same on every processor, instead of the runtime library's.
  bool portable_math = false;
};

/// What the log of the softmax of `z`'s row `i` subtracts from each z_j: the row's maximum m, and
/// log sum_k exp(z_k - m). log p_j = (z_j - m) - log_sum, finite for any finite row however large,
/// and never log(0).
struct LogSoftmaxShift {
  double max;
  double log_sum;
};
/// With `portable_math`, by the library's own exp and log.
LogSoftmaxShift log_softmax_shift(const MatrixXd& z, Eigen::Index i, bool portable_math);

}  // namespace oscnet
