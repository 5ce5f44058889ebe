/*
 * Computes a row-by-row softmax for the Softmax node, and the maximum and log-sum that a
 * log-softmax subtracts. Both subtract the row's maximum before exponentiating, and both can use
 * the library's portable exp and log in place of std's. compute stores each shifted exponential in
 * value, then divides the row by its sum. backprop and chain_to_operands give the operand the
 * incoming gradient unchanged, so the gradient arriving here must already be with respect to z.
 */
#include "nodes/softmax.h"

#include <cmath>

#include "network/kernels/portable_calls.h"

namespace oscnet {
namespace {

double row_max(const MatrixXd& z, Eigen::Index i) {
  double m = z(i, 0);
  // Reads column 0 without a check, so the row needs at least one column; compute returns before
  // this on zero columns.
  for (Eigen::Index j = 1; j < z.cols(); ++j) m = z(i, j) > m ? z(i, j) : m;
  return m;
}

double exp_of(double x, bool portable_math) {
  return portable_math ? portable::exp(x) : std::exp(x);
}

// sum_k exp(z_k - m), in column order.
double shifted_sum(const MatrixXd& z, Eigen::Index i, double m, bool portable_math) {
  double sum = 0.0;
  for (Eigen::Index k = 0; k < z.cols(); ++k) sum += exp_of(z(i, k) - m, portable_math);
  return sum;
}

}  // namespace

LogSoftmaxShift log_softmax_shift(const MatrixXd& z, Eigen::Index i, bool portable_math) {
  const double m = row_max(z, i);
  const double sum = shifted_sum(z, i, m, portable_math);
  return {m, portable_math ? portable::log(sum) : std::log(sum)};
}

void Softmax::compute() {
  const MatrixXd& z = left->value;
  reshape(value, z.rows(), z.cols());
  // With no columns, value is left as a rows x 0 matrix, and row_max is never reached.
  if (z.cols() == 0) return;
  for (Eigen::Index i = 0; i < z.rows(); ++i) {
    const double m = row_max(z, i);
    double sum = 0.0;
    for (Eigen::Index k = 0; k < z.cols(); ++k) {
      // For the row (1000, 1001), m is 1001: the terms are about 0.368 and 1, the sum is 1.368,
      // and the probabilities are about 0.269 and 0.731. The maximum always adds exp(0) = 1, so
      // the sum is at least 1 and the division below never divides by zero.
      value(i, k) = exp_of(z(i, k) - m, portable_math);
      sum += value(i, k);
    }
    for (Eigen::Index k = 0; k < z.cols(); ++k) value(i, k) /= sum;
  }
}

void Softmax::backprop() {
  const MatrixXd& z = left->value;
  if (left->requires_grad) left->local_grad.setOnes(z.rows(), z.cols());
}

bool Softmax::chain_to_operands() {
  // A gradient of another shape is refused, and the operand's grad is left as it was.
  if (!same_shape(grad, left->value)) return false;
  if (left->requires_grad) left->grad = grad;
  return true;
}

}  // namespace oscnet
