#pragma once

// The dense-layer kernels called on Eigen matrices, as the nodes hold them. Each call checks the
// operands' shapes, gives the output its shape (allocating only when that changes, as the nodes'
// reshape does) and runs the table's kernel. A call whose operands do not fit returns false and
// leaves the output alone.

#include <Eigen/Dense>

#include "network/kernels/kernel_dispatch.h"

namespace oscnet::kernels {

/// Y = X W, for X r x n and W n x u; scratch of scratch_doubles(r, n, u) doubles.
bool dense_forward(const Eigen::MatrixXd& X, const Eigen::MatrixXd& W, Eigen::MatrixXd& Y,
                   double* scratch, const KernelTable& table = kernels());

/// D = G W^T, for G r x u and W n x u; scratch of scratch_doubles(r, n, u) doubles.
bool dense_input_gradient(const Eigen::MatrixXd& G, const Eigen::MatrixXd& W, Eigen::MatrixXd& D,
                          double* scratch, const KernelTable& table = kernels());

/// dW = X^T G, for X r x n and G r x u; scratch of scratch_doubles(r, n, u) doubles.
bool dense_weight_gradient(const Eigen::MatrixXd& X, const Eigen::MatrixXd& G, Eigen::MatrixXd& dW,
                           double* scratch, const KernelTable& table = kernels());

/// s = the sums of G's columns, as one row.
void dense_column_sums(const Eigen::MatrixXd& G, Eigen::MatrixXd& s,
                       const KernelTable& table = kernels());

}  // namespace oscnet::kernels
