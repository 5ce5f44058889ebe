/*
 * Fits per-column affine scalings over chosen rows of a row-major table, either to the range -1..1
 * or to mean 0 and deviation 1, and moves such scalings into or out of a network's flat weights.
 * Both fitters start from the identity and overwrite factor and offset column by column, and
 * apply_row applies the result to one row. fold_scaling and unfold_scaling rewrite the first
 * layer's weights and bias with the input scaling, and the output layer's with the output scaling.
 * They reach those layers through Block views placed by WeightLayout, so params must hold
 * WeightLayout::count() values.
 */
#include "fit/column_scaling.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace oscnet {

ColumnScaling ColumnScaling::identity(std::size_t columns) {
  return ColumnScaling{std::vector<double>(columns, 1.0), std::vector<double>(columns, 0.0)};
}

bool ColumnScaling::is_identity() const {
  for (std::size_t c = 0; c < columns(); ++c) {
    if (factor[c] != 1.0 || offset[c] != 0.0) return false;
  }
  return true;
}

ColumnScaling ColumnScaling::to_unit_range(const double* cells, std::size_t columns,
                                           const std::vector<std::size_t>& rows) {
  ColumnScaling scaling = identity(columns);
  // With no rows there are no values to take a range from, so every column keeps the identity.
  if (rows.empty()) return scaling;
  for (std::size_t c = 0; c < columns; ++c) {
    // Seeded from the first chosen row so that the minimum and maximum start from a real value of
    // the column.
    double low = cells[rows[0] * columns + c];
    double high = low;
    for (const std::size_t r : rows) {
      low = std::min(low, cells[r * columns + c]);
      high = std::max(high, cells[r * columns + c]);
    }
    // high - low can overflow for columns spanning most of the doubles; half of each cannot.
    const double half_range = high / 2 - low / 2;
    // A constant column gives half_range 0, and a tiny half_range whose reciprocal overflows also
    // falls through, keeping factor 1. Example: low 2 and high 6 give half_range 2, factor 0.5 and
    // offset -1 - 1 = -2, mapping 2 to -1 and 6 to 1.
    if (half_range > 0.0 && std::isfinite(1.0 / half_range)) {
      scaling.factor[c] = 1.0 / half_range;
      scaling.offset[c] = -1.0 - low / half_range;
    } else {
      // Factor stays 1, and the column is only shifted so that its value lands on 0.
      scaling.offset[c] = -low;
    }
  }
  return scaling;
}

ColumnScaling ColumnScaling::to_standard(const double* cells, std::size_t columns,
                                         const std::vector<std::size_t>& rows) {
  ColumnScaling scaling = identity(columns);
  if (rows.empty()) return scaling;
  const auto count = static_cast<double>(rows.size());
  for (std::size_t c = 0; c < columns; ++c) {
    // Worked out on the column divided by its largest magnitude, so that neither the sums
    // nor the squares overflow for columns spanning most of the doubles.
    double largest = 0.0;
    for (const std::size_t r : rows) largest = std::max(largest, std::fabs(cells[r * columns + c]));
    // An all-zero column keeps the identity, since it is already at mean 0.
    if (largest == 0.0) continue;
    double sum = 0.0;
    for (const std::size_t r : rows) sum += cells[r * columns + c] / largest;
    const double mean = sum / count;
    double squares = 0.0;
    for (const std::size_t r : rows) {
      const double d = cells[r * columns + c] / largest - mean;
      squares += d * d;
    }
    const double deviation = std::sqrt(squares / count);
    // The deviation of the divided column times largest is the real deviation. Example: values 2
    // and 6 give largest 6, mean 2/3 and deviation 1/3, so factor 1 / 2 = 0.5 and offset -2,
    // mapping them to -1 and 1.
    const double factor = 1.0 / (deviation * largest);
    if (deviation > 0.0 && std::isfinite(factor) && factor > 0.0) {
      scaling.factor[c] = factor;
      scaling.offset[c] = -mean / deviation;
    } else {
      // mean is in units of largest, so mean * largest is the column's real mean; factor stays 1.
      scaling.offset[c] = -mean * largest;
    }
  }
  return scaling;
}

void ColumnScaling::apply_row(const double* cells, std::size_t r, double* out) const {
  const std::size_t width = columns();
  // Row r starts at r * width because the scaling's column count is the table's row width.
  for (std::size_t c = 0; c < width; ++c) out[c] = factor[c] * cells[r * width + c] + offset[c];
}

std::size_t WeightLayout::count() const {
  // Widths come from files and the command line: a total that wrapped around could match a
  // short list of weights.
  constexpr std::size_t kMost = std::numeric_limits<std::size_t>::max();
  std::size_t total = 0;
  // Each consecutive pair of widths adds a (fan_in + 1) x units block, the weights plus the bias
  // row; fewer than two widths give 0.
  for (std::size_t l = 0; l + 1 < widths.size(); ++l) {
    const std::size_t rows = static_cast<std::size_t>(widths[l]) + 1;
    const auto units = static_cast<std::size_t>(widths[l + 1]);
    // Both the product and the sum are checked before they are formed, returning SIZE_MAX instead
    // of a wrapped total. Example: widths 3, 4, 2 give 4*4 + 5*2 = 26.
    if (units != 0 && rows > kMost / units) return kMost;
    if (rows * units > kMost - total) return kMost;
    total += rows * units;
  }
  return total;
}

namespace {

struct Block {
  double* weights;  // fan_in x units, column by column
  double* bias;     // units
  std::size_t fan_in;
  std::size_t units;
  // Column-major: each unit's fan_in weights are contiguous, and the bias row follows all of them.
  double& w(std::size_t row, std::size_t column) { return weights[column * fan_in + row]; }
};

Block first_layer(double* params, const WeightLayout& layout) {
  const auto fan_in = static_cast<std::size_t>(layout.widths[0]);
  const auto units = static_cast<std::size_t>(layout.widths[1]);
  // Layer one's block starts the array, and its bias follows its fan_in * units weights.
  return Block{params, params + fan_in * units, fan_in, units};
}

Block output_layer(double* params, const WeightLayout& layout) {
  const std::size_t n = layout.widths.size();
  const auto fan_in = static_cast<std::size_t>(layout.widths[n - 2]);
  const auto units = static_cast<std::size_t>(layout.widths[n - 1]);
  // The output layer's block is the last (fan_in + 1) * units values, found by counting back from
  // the total.
  double* const start = params + layout.count() - (fan_in + 1) * units;
  return Block{start, start + fan_in * units, fan_in, units};
}

}  // namespace

// Layer one computes (factor x + offset) W + b = x (diag(factor) W) + (offset W + b); the output
// layer's scaled result s maps back to (s - offset) / factor.
void fold_scaling(double* params, const WeightLayout& layout, const ColumnScaling& inputs,
                  const ColumnScaling& outputs) {
  Block first = first_layer(params, layout);
  for (std::size_t u = 0; u < first.units; ++u) {
    for (std::size_t j = 0; j < first.fan_in; ++j) {
      // The bias takes offset times the weight before that weight is scaled, because it needs the
      // unscaled weight.
      first.bias[u] += inputs.offset[j] * first.w(j, u);
      first.w(j, u) *= inputs.factor[j];
    }
  }
  Block last = output_layer(params, layout);
  for (std::size_t k = 0; k < last.units; ++k) {
    // Dividing both the weights and bias minus offset by factor yields (s - offset) / factor
    // straight from the layer.
    for (std::size_t i = 0; i < last.fan_in; ++i) last.w(i, k) /= outputs.factor[k];
    last.bias[k] = (last.bias[k] - outputs.offset[k]) / outputs.factor[k];
  }
}

void unfold_scaling(double* params, const WeightLayout& layout, const ColumnScaling& inputs,
                    const ColumnScaling& outputs) {
  // Undoes fold_scaling in reverse order, output layer first.
  Block last = output_layer(params, layout);
  for (std::size_t k = 0; k < last.units; ++k) {
    for (std::size_t i = 0; i < last.fan_in; ++i) last.w(i, k) *= outputs.factor[k];
    last.bias[k] = last.bias[k] * outputs.factor[k] + outputs.offset[k];
  }
  Block first = first_layer(params, layout);
  for (std::size_t u = 0; u < first.units; ++u) {
    for (std::size_t j = 0; j < first.fan_in; ++j) {
      // The weight is divided back first, so the bias correction uses the same weight that
      // fold_scaling multiplied in.
      first.w(j, u) /= inputs.factor[j];
      first.bias[u] -= inputs.offset[j] * first.w(j, u);
    }
  }
}

}  // namespace oscnet
