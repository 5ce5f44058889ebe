/*
 * Computes the loss from the softmax's own input rather than from its output, and hands the
 * gradient (p - t) / rows to the softmax. That gradient goes either as a stored local derivative
 * or chained straight through this node's gradient.
 */
#include "nodes/cross_entropy.h"

#include "nodes/softmax.h"

namespace oscnet {

void CrossEntropy::compute() {
  const MatrixXd& z = left->left->value;
  const MatrixXd& t = right->value;
  double total = 0.0;
  // With mismatched shapes the total stays 0, so the loss is 0, or NaN when z has no rows.
  if (same_shape(z, t)) {
    for (Eigen::Index i = 0; i < z.rows() && z.cols() > 0; ++i) {
      const LogSoftmaxShift shift = log_softmax_shift(z, i, portable_math);
      double row = 0.0;
      for (Eigen::Index j = 0; j < z.cols(); ++j) {
        // log p_ij is formed as (z_ij - max) - log_sum, so a probability that underflows to 0
        // never reaches a log of 0.
        if (t(i, j) != 0.0) row -= t(i, j) * ((z(i, j) - shift.max) - shift.log_sum);
      }
      total += row;
    }
  }
  reshape(value, 1, 1);
  value(0, 0) = total / static_cast<double>(z.rows());
}

void CrossEntropy::backprop() {
  if (!left->requires_grad) return;
  const MatrixXd& p = left->value;
  left->local_grad = (p - right->value) / static_cast<double>(p.rows());
}

bool CrossEntropy::chain_to_operands() {
  const MatrixXd& p = left->value;
  const MatrixXd& t = right->value;
  // Returning false leaves the shape mismatch to backprop() and chain_stored().
  if (!same_shape(grad, p) || !same_shape(p, t)) return false;
  if (!left->requires_grad) return true;
  reshape(left->grad, p.rows(), p.cols());
  const double rows = static_cast<double>(p.rows());
  for (Eigen::Index k = 0; k < p.size(); ++k) {
    left->grad.data()[k] = grad.data()[k] * ((p.data()[k] - t.data()[k]) / rows);
  }
  return true;
}

}  // namespace oscnet
