/*
 * Wraps the table's raw-pointer dense kernels for Eigen matrices. Each wrapper checks only the
 * dimension its product sums over, shapes the output through shape(), then passes the column-major
 * data pointers and the sizes in the table's (r, n, u) order.
 */
#include "network/kernels/dense_calls.h"

namespace oscnet::kernels {
namespace {

// Resizes only on a shape change, so a reused output keeps its buffer; a resize does not keep the
// old values, and the kernel then writes the output.
void shape(Eigen::MatrixXd& m, Index rows, Index cols) {
  if (m.rows() != rows || m.cols() != cols) m.resize(rows, cols);
}

}  // namespace

bool dense_forward(const Eigen::MatrixXd& X, const Eigen::MatrixXd& W, Eigen::MatrixXd& Y,
                   double* scratch, const KernelTable& table) {
  // Example: X 32 x 10 with W 10 x 5 gives Y 32 x 5; a W of 11 x 5 returns false before Y is
  // shaped.
  if (X.cols() != W.rows()) return false;
  shape(Y, X.rows(), W.cols());
  table.forward(X.data(), W.data(), Y.data(), X.rows(), X.cols(), W.cols(), scratch);
  return true;
}

bool dense_input_gradient(const Eigen::MatrixXd& G, const Eigen::MatrixXd& W, Eigen::MatrixXd& D,
                          double* scratch, const KernelTable& table) {
  if (G.cols() != W.cols()) return false;
  shape(D, G.rows(), W.rows());
  // n is W.rows() and u is W.cols(), the table's argument order, not G's.
  table.input_gradient(G.data(), W.data(), D.data(), G.rows(), W.rows(), W.cols(), scratch);
  return true;
}

bool dense_weight_gradient(const Eigen::MatrixXd& X, const Eigen::MatrixXd& G, Eigen::MatrixXd& dW,
                           double* scratch, const KernelTable& table) {
  if (X.rows() != G.rows()) return false;
  shape(dW, X.cols(), G.cols());
  table.weight_gradient(X.data(), G.data(), dW.data(), X.rows(), X.cols(), G.cols(), scratch);
  return true;
}

// No check: every G fits, and a G with no rows gives a row of +0.0 sums.
void dense_column_sums(const Eigen::MatrixXd& G, Eigen::MatrixXd& s, const KernelTable& table) {
  shape(s, 1, G.cols());
  table.column_sums(G.data(), s.data(), G.rows(), G.cols());
}

}  // namespace oscnet::kernels
