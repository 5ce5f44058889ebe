#pragma once

// The dense-layer kernels of one instruction-set level, as a table of plain functions.
//
// Matrices are column-major and contiguous, as Eigen's MatrixXd: X is r x n (r rows of n
// inputs), W is n x u, Y and G are r x u, D is r x n, dW is n x u. Every coefficient of a product
// is one accumulator that starts at +0.0 and adds its terms in index order, each with one fused
// multiply-add:
//
//   forward          Y(i,j)  = fma chain over k = 0..n-1 of X(i,k) W(k,j)
//   input_gradient   D(i,k)  = fma chain over j = 0..u-1 of G(i,j) W(k,j)     (G W^T)
//   weight_gradient  dW(k,j) = fma chain over i = 0..r-1 of X(i,k) G(i,j)     (X^T G)
//   column_sums      s(j)    = (((+0.0 + G(0,j)) + G(1,j)) + ...)
//
// so every level gives the same bits, and a block of rows the bits of its rows taken one at a
// time. Only not-a-number results are not bit for bit: which NaN an operation returns is the
// processor's choice, so a NaN stays a NaN and nothing more is promised of it.
//
// The products take scratch of scratch_doubles(r, n, u) doubles (any alignment) and never
// allocate; outputs may not overlap inputs. Dimensions of 0 are allowed: nothing is read and the
// output (if any coefficient) is +0.0 sums.

#include <cstddef>

#include "network/update_rules.h"

namespace oscnet::kernels {

using Index = std::ptrdiff_t;

/// Instruction-set levels, narrowest first on each family of processors.
enum class Level : int { baseline = 0, avx2 = 1, avx512 = 2, neon = 3 };
constexpr int kLevelCount = 4;

/// The operations of the lane contract (network/kernels/lanes.h), for checking a level's lane
/// type against the scalar form. Masks come out as 1.0 where they hold and 0.0 elsewhere.
enum class LaneOp : int {
  add,                  // a + b
  subtract,             // a - b
  multiply,             // a * b
  divide,               // a / b
  less,                 // a < b
  less_equal,           // a <= b
  equal,                // a == b
  sqrt,                 // sqrt(a)
  fma,                  // fma(a, b, c)
  select,               // select(a < b, b, c)
  negate,               // negate(a)
  abs,                  // abs(a)
  is_nan,               // is_nan(a)
  pow2i,                // pow2i(a)
  exponent_of,          // exponent_of(a)
  mantissa_of,          // mantissa_of(a)
  round_even,           // round_even(a)
  scalar_minus_vector,  // b[0] - a, the double broadcast
  vector_over_scalar,   // a / b[0]
  fma_scalar_middle,    // fma(a, b[0], c)
  select_scalar,        // select(a <= b, c[0], a)
};
constexpr int kLaneOpCount = 21;

using DenseProduct = void (*)(const double* a, const double* b, double* out, Index r, Index n,
                              Index u, double* scratch);
using ColumnSums = void (*)(const double* G, double* sums, Index r, Index u);
using ScratchSize = std::size_t (*)(Index r, Index n, Index u);
using Elementwise = void (*)(const double* in, double* out, Index count);
/// One update rule's kernels (network/kernels/rule_kernels.h). `slots` points at the rule's
/// state arrays (its kSlots of them) for the same coefficients; `step` at the rule's Step.
struct RuleKernels {
  /// w[i] moved by g[i], for i < count.
  void (*flat)(double* w, const double* g, double* const* slots, Index count, const void* step);
  /// The n x u weights w moved by the gradient of one row, x_k g_j; stored into `kept` as well
  /// when it is not null.
  void (*outer)(double* w, const double* x, Index n, const double* g, Index u, double* const* slots,
                const void* step, double* kept);
};
using LaneProbe = void (*)(LaneOp op, const double* a, const double* b, const double* c,
                           double* out, Index count);

struct KernelTable {
  Level level;
  const char* name;
  /// Doubles in one lane of the level's vector type.
  int width;
  /// How the blocked products tile: rows and columns of a register tile, terms in a panel of
  /// the summed dimension, rows packed at a time.
  int tile_rows, tile_columns, panel_depth, block_rows;

  /// Y = X W: forward(X, W, Y, r, n, u, scratch).
  DenseProduct forward;
  /// D = G W^T: input_gradient(G, W, D, r, n, u, scratch).
  DenseProduct input_gradient;
  /// dW = X^T G: weight_gradient(X, G, dW, r, n, u, scratch).
  DenseProduct weight_gradient;
  /// s = the sums of G's columns, plain additions from +0.0 in row order.
  ColumnSums column_sums;
  /// Doubles of scratch this level's products need for those dimensions.
  ScratchSize scratch_doubles;

  /// out[i] = exp(in[i]), log(in[i]); in and out may be the same array.
  Elementwise exp;
  Elementwise log;

  /// The kernels of each update rule, by its code.
  RuleKernels rules[UpdateRules::kCount];

  /// Applies `op` with the level's vector lane type; count must be a multiple of width.
  LaneProbe lane_probe;
};

}  // namespace oscnet::kernels
