#pragma once

#include <vector>

#include "nodes/nodes.h"

namespace oscnet::kernels {
struct KernelTable;
}

namespace oscnet {

/// left + right; a one-row right operand is added to every row of the left one.
class Add : public Nodes {
 public:
  Add(Nodes& first, Nodes& second) { link(first, second); }
  /// Sum of the operands; zeros of the left shape when their shapes do not combine.
  void compute() override;
  /// Ones of the left operand's shape into each operand that requires a gradient.
  void backprop() override;
  /// Copies of this gradient into the operands: its product with those ones.
  bool chain_to_operands() override;
};

/// left - right, with the same broadcast rule as Add.
class Minus : public Nodes {
 public:
  Minus(Nodes& first, Nodes& second) { link(first, second); }
  /// Difference of the operands; zeros of the left shape when their shapes do not combine.
  void compute() override;
  /// Ones of the left shape into the left operand, minus ones of the right shape into the right.
  void backprop() override;
  /// This gradient into the left operand and its product with minus one into the right one.
  bool chain_to_operands() override;
};

/// Matrix product left * right (layer input times weights). Every product it forms goes through
/// the dense-layer kernels, which sum each coefficient's terms in index order with one fused
/// multiply-add each, whatever the number of rows: a block of rows gives the bits of its rows
/// taken one at a time, on every processor.
class Dot : public Nodes {
 public:
  Dot(Nodes& first, Nodes& second) {
    is_matmul = true;
    link(first, second);
  }
  /// The product; keeps the previous value when the inner dimensions differ.
  void compute() override;
  /// compute() where the left operand is one row as wide as the right operand is tall and the
  /// value already has the product's shape, as a layer's evaluation has checked: the product
  /// straight into the value, with `table`'s kernels.
  void compute_one_row(const kernels::KernelTable& table);
  /// The kernels' scratch for products of a left operand of `rows` rows.
  void reserve(Eigen::Index rows) override;
  /// right transposed into the left operand, left transposed into the right operand.
  void backprop() override;
  /// grad * right^T for the left operand and left^T * grad for the right one, from those stored
  /// transposes.
  void chain_stored(Nodes& operand) const override;
  /// grad * right^T into the left operand and left^T * grad into the right one, read through
  /// transposed views instead of stored transposes.
  bool chain_to_operands() override;
  /// Whether chain_to_operands() can run: the operands' and this gradient's shapes combine.
  bool shapes_chain() const;
  /// The left operand's half of chain_to_operands(), which shapes_chain() allows.
  void chain_to_left();
  /// The right operand's half: left^T * grad into the right operand's gradient.
  void chain_to_right();

 private:
  // Scratch of the kernels for r rows of this product's shapes, or of any r x n by n x u
  // product; grows, never shrinks.
  double* scratch(Eigen::Index rows);
  double* scratch(Eigen::Index r, Eigen::Index n, Eigen::Index u);
  std::vector<double> scratch_;
  // The shape scratch_ was last sized for: a step asks for the same shapes every time, and
  // sizing them again costs more than a small layer's product.
  Eigen::Index scratch_r_ = -1, scratch_n_ = -1, scratch_u_ = -1;
};

}  // namespace oscnet
