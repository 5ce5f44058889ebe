#pragma once

#include <cstddef>
#include <vector>

namespace oscnet {

/// Per column, scaled = factor * value + offset.
struct ColumnScaling {
  std::vector<double> factor;
  std::vector<double> offset;

  /// Identity scaling of `columns` columns.
  static ColumnScaling identity(std::size_t columns);
  /// Maps each column's smallest value on `rows` (indexes into `cells`, rows of `columns`) to -1
  /// and its largest to 1; a column constant on them is shifted to 0 instead, so that it stays
  /// invertible.
  static ColumnScaling to_unit_range(const double* cells, std::size_t columns,
                                     const std::vector<std::size_t>& rows);
  /// Brings each column to mean 0 and deviation 1 on `rows` (the deviation of those rows,
  /// divided by their count); a column constant on them, or whose deviation is too small or too
  /// large to divide by, is shifted to mean 0 instead, so that it stays finite and invertible.
  static ColumnScaling to_standard(const double* cells, std::size_t columns,
                                   const std::vector<std::size_t>& rows);

  std::size_t columns() const { return factor.size(); }
  bool is_identity() const;
  /// Row `r` of `cells` scaled into `out`.
  void apply_row(const double* cells, std::size_t r, double* out) const;
};

/// The widths of a network: the input width, every hidden layer's units and the output width.
/// Its weights are, per layer, the weight matrix (width x units, column by column) and then the
/// bias row.
struct WeightLayout {
  std::vector<int> widths;
  /// The number of weights and biases; SIZE_MAX when that many or more.
  std::size_t count() const;
};

/// Turns weights that work on scaled inputs and give scaled outputs into weights that work on
/// the data's own units: the input scaling is folded into the first layer and the output
/// scaling into the output layer, which has no activation after it.
void fold_scaling(double* params, const WeightLayout& layout, const ColumnScaling& inputs,
                  const ColumnScaling& outputs);

/// The inverse of fold_scaling.
void unfold_scaling(double* params, const WeightLayout& layout, const ColumnScaling& inputs,
                    const ColumnScaling& outputs);

}  // namespace oscnet
