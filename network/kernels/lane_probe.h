/*
 * Runs one lane-contract operation over arrays through a lane type V, so that a test can compare
 * each level's vector results with the double form. lane_probe walks the arrays one vector at a
 * time, apply_lane_op dispatches on LaneOp, and as_number turns masks into doubles.
 */
#pragma once

// Every operation of the lane contract applied through a level's vector lane type, so that tests
// compiled for the baseline can hold each level's lanes against the scalar form.

#include "network/kernels/kernel_table.h"
#include "network/kernels/lane_access.h"

namespace oscnet::kernels {
namespace {

// Turns a mask into 1.0 or 0.0 through select, so comparison results land in an array that can be
// matched bit for bit against the scalar bool form.
template <class V, class M>
V as_number(M mask) {
  using lanes::select;
  return select(mask, V(1.0), V(0.0));
}

// b0 and c0 serve only the scalar_* cases, as doubles broadcast by the mixed operators; every
// other case ignores them.
template <class V>
V apply_lane_op(LaneOp op, V a, V b, V c, double b0, double c0) {
  using namespace lanes;
  switch (op) {
    case LaneOp::add:
      return a + b;
    case LaneOp::subtract:
      return a - b;
    case LaneOp::multiply:
      return a * b;
    case LaneOp::divide:
      return a / b;
    case LaneOp::less:
      return as_number<V>(a < b);
    case LaneOp::less_equal:
      return as_number<V>(a <= b);
    case LaneOp::equal:
      return as_number<V>(a == b);
    case LaneOp::sqrt:
      return sqrt(a);
    case LaneOp::fma:
      return fma(a, b, c);
    // A lane takes b where a < b holds, and c elsewhere, including where either operand is NaN.
    case LaneOp::select:
      return select(a < b, b, c);
    case LaneOp::negate:
      return negate(a);
    case LaneOp::abs:
      return abs(a);
    case LaneOp::is_nan:
      return as_number<V>(is_nan(a));
    case LaneOp::pow2i:
      return pow2i(a);
    case LaneOp::exponent_of:
      return exponent_of(a);
    case LaneOp::mantissa_of:
      return mantissa_of(a);
    case LaneOp::round_even:
      return round_even(a);
    case LaneOp::scalar_minus_vector:
      return b0 - a;
    case LaneOp::vector_over_scalar:
      return a / b0;
    case LaneOp::fma_scalar_middle:
      return fma(a, b0, c);
    case LaneOp::select_scalar:
      // A lane takes c[0] where a <= b holds, and keeps a elsewhere.
      return select(a <= b, c0, a);
  }
  // Reached only for a value outside the enum; it gives a unchanged.
  return a;
}

template <class V>
void lane_probe(LaneOp op, const double* a, const double* b, const double* c, double* out,
                Index count) {
  constexpr Index kWidth = lanes::width_of<V>;
  // Whole vectors only: out's last doubles past a multiple of width are not written, hence the
  // table's rule that count be a multiple.
  for (Index i = 0; i + kWidth <= count; i += kWidth) {
    const V result = apply_lane_op<V>(op, lanes::load<V>(a + i), lanes::load<V>(b + i),
                                      lanes::load<V>(c + i), b[0], c[0]);
    lanes::store(out + i, result);
  }
}

}  // namespace
}  // namespace oscnet::kernels
