#include "nodes/softmax.h"

#include <cmath>

namespace oscnet {
namespace {

double row_max(const MatrixXd& z, Eigen::Index i) {
  double m = z(i, 0);
  for (Eigen::Index j = 1; j < z.cols(); ++j) m = z(i, j) > m ? z(i, j) : m;
  return m;
}

// sum_k exp(z_k - m), in column order.
double shifted_sum(const MatrixXd& z, Eigen::Index i, double m) {
  double sum = 0.0;
  for (Eigen::Index k = 0; k < z.cols(); ++k) sum += std::exp(z(i, k) - m);
  return sum;
}

}  // namespace

LogSoftmaxShift log_softmax_shift(const MatrixXd& z, Eigen::Index i) {
  const double m = row_max(z, i);
  return {m, std::log(shifted_sum(z, i, m))};
}

void Softmax::compute() {
  const MatrixXd& z = left->value;
  reshape(value, z.rows(), z.cols());
  if (z.cols() == 0) return;
  for (Eigen::Index i = 0; i < z.rows(); ++i) {
    const double m = row_max(z, i);
    double sum = 0.0;
    for (Eigen::Index k = 0; k < z.cols(); ++k) {
      value(i, k) = std::exp(z(i, k) - m);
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
  if (!same_shape(grad, left->value)) return false;
  if (left->requires_grad) left->grad = grad;
  return true;
}

}  // namespace oscnet
