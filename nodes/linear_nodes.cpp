#include "nodes/linear_nodes.h"

#include "network/kernels/dense_calls.h"

namespace oscnet {
namespace {

// Combines the operands with `op` when the right one has the left's shape, or is a single row
// of the left's width (then added to every row); any other pair yields zeros of the left shape.
// Up to this many coefficients a plain loop beats Eigen's vectorised one.
constexpr Eigen::Index kPlainLoopLimit = 16;

template <typename Op>
void combine_into(MatrixXd& value, const MatrixXd& l, const MatrixXd& r, Op op) {
  if (same_shape(l, r)) {
    reshape(value, l.rows(), l.cols());
    if (l.size() > kPlainLoopLimit) {
      value.noalias() = op(l, r);
      return;
    }
    // Coefficient by coefficient into the storage kept from the last call: for a few
    // coefficients Eigen's vectorised assignment costs more to dispatch than the additions.
    const double* a = l.data();
    const double* b = r.data();
    double* out = value.data();
    for (Eigen::Index k = 0; k < l.size(); ++k) out[k] = op(a[k], b[k]);
  } else if (l.cols() == r.cols() && r.rows() == 1) {
    value = op(l.rowwise(), r.row(0));
  } else {
    value.setZero(l.rows(), l.cols());
  }
}

}  // namespace

void Add::compute() {
  combine_into(value, left->value, right->value,
               [](const auto& a, const auto& b) { return a + b; });
}

void Add::backprop() {
  const MatrixXd& l = left->value;
  if (left->requires_grad) left->local_grad.setOnes(l.rows(), l.cols());
  if (right->requires_grad) right->local_grad.setOnes(l.rows(), l.cols());
}

bool Add::chain_to_operands() {
  if (!same_shape(grad, left->value)) return false;
  if (left->requires_grad) left->grad = grad;
  if (right->requires_grad) right->grad = grad;
  return true;
}

void Minus::compute() {
  combine_into(value, left->value, right->value,
               [](const auto& a, const auto& b) { return a - b; });
}

void Minus::backprop() {
  const MatrixXd& l = left->value;
  const MatrixXd& r = right->value;
  if (left->requires_grad) left->local_grad.setOnes(l.rows(), l.cols());
  if (right->requires_grad) right->local_grad.setConstant(r.rows(), r.cols(), -1.0);
}

bool Minus::chain_to_operands() {
  if ((left->requires_grad && !same_shape(grad, left->value)) ||
      (right->requires_grad && !same_shape(grad, right->value))) {
    return false;
  }
  if (left->requires_grad) left->grad = grad;
  // A product, not a negation, so that a not-a-number keeps its sign bit as the product would.
  if (right->requires_grad) right->grad = grad * -1.0;
  return true;
}

double* Dot::scratch(Eigen::Index r, Eigen::Index n, Eigen::Index u) {
  if (r == scratch_r_ && n == scratch_n_ && u == scratch_u_) return scratch_.data();
  const std::size_t need = kernels::scratch_doubles(r, n, u);
  if (scratch_.size() < need) scratch_.resize(need);
  scratch_r_ = r;
  scratch_n_ = n;
  scratch_u_ = u;
  return scratch_.data();
}

double* Dot::scratch(Eigen::Index rows) {
  return scratch(rows, left->value.cols(), right->value.cols());
}

void Dot::reserve(Eigen::Index rows) {
  scratch(rows);
}

void Dot::compute() {
  kernels::dense_forward(left->value, right->value, value, scratch(left->value.rows()));
}

void Dot::compute_one_row(const kernels::KernelTable& table) {
  const MatrixXd& x = left->value;
  const MatrixXd& W = right->value;
  table.forward(x.data(), W.data(), value.data(), 1, W.rows(), W.cols(), scratch(1));
}

void Dot::backprop() {
  if (left->requires_grad) left->local_grad = right->value.transpose();
  if (right->requires_grad) right->local_grad = left->value.transpose();
}

// grad * R^T and L^T * grad, from the stored transposes: the forward kernel sums their terms in
// the order the gradient kernels do.
void Dot::chain_stored(Nodes& operand) const {
  auto& self = const_cast<Dot&>(*this);
  const MatrixXd& local = operand.local_grad;
  if (&operand == left) {
    kernels::dense_forward(grad, local, operand.grad,
                           self.scratch(grad.rows(), grad.cols(), local.cols()));
  } else {
    kernels::dense_forward(local, grad, operand.grad,
                           self.scratch(local.rows(), local.cols(), grad.cols()));
  }
}

bool Dot::shapes_chain() const {
  const MatrixXd& l = left->value;
  const MatrixXd& r = right->value;
  return l.cols() == r.rows() && grad.rows() == l.rows() && grad.cols() == r.cols();
}

void Dot::chain_to_left() {
  if (!left->requires_grad) return;
  kernels::dense_input_gradient(grad, right->value, left->grad, scratch(left->value.rows()));
}

void Dot::chain_to_right() {
  if (!right->requires_grad) return;
  kernels::dense_weight_gradient(left->value, grad, right->grad, scratch(left->value.rows()));
}

bool Dot::chain_to_operands() {
  if (!shapes_chain()) return false;
  chain_to_left();
  chain_to_right();
  return true;
}

}  // namespace oscnet
