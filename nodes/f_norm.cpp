/*
 * Computes the mean over rows of the squared coefficients as a 1 x 1 loss. It passes 2x, divided
 * by the row count when mean_gradient is set, to the operand, either as a stored derivative or
 * chained through this gradient.
 */
#include "nodes/f_norm.h"

#include <cmath>

namespace oscnet {

void F_Norm::compute() {
  const MatrixXd& l = left->value;
  // Accumulated row by row, left to right, so the rounding is the same on every platform.
  double sum = 0.0;
  for (Eigen::Index i = 0; i < l.rows(); ++i) {
    for (Eigen::Index j = 0; j < l.cols(); ++j) {
      const double x = l(i, j);
      sum = (portable_math ? x * x : std::pow(x, 2.0)) + sum;
    }
  }
  reshape(value, 1, 1);
  // Example: rows [1, 2] and [3, 0] give a sum of 14 and a value of 14 / 2 = 7.
  value(0, 0) = sum / static_cast<double>(l.rows());
}

void F_Norm::backprop() {
  if (!left->requires_grad) return;
  const MatrixXd& l = left->value;
  if (mean_gradient) {
    left->local_grad = (l + l) / static_cast<double>(l.rows());
  } else {
    left->local_grad = l + l;
  }
}

bool F_Norm::chain_to_operands() {
  const MatrixXd& l = left->value;
  if (!same_shape(grad, l)) return false;
  if (!left->requires_grad) return true;
  if (mean_gradient) {
    left->grad = grad.cwiseProduct((l + l) / static_cast<double>(l.rows()));
  } else {
    left->grad = grad.cwiseProduct(l + l);
  }
  return true;
}

}  // namespace oscnet
