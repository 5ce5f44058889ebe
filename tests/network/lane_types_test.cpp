// Each level's vector lane type against the scalar form of network/kernels/lanes.h: every
// operation, lane by lane, on hostile inputs, must give the double form's bits.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "network/kernels/kernel_dispatch.h"
#include "network/kernels/lanes.h"
#include "tests/network/kernel_reference.h"

namespace oscnet::kernels {
namespace {

using testing::bits_of;
using testing::describe;

double as_number(bool m) {
  return m ? 1.0 : 0.0;
}

// The scalar form, written out here from lanes.h's double functions.
double scalar_op(LaneOp op, double a, double b, double c, double b0, double c0) {
  namespace l = lanes;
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
      return as_number(a < b);
    case LaneOp::less_equal:
      return as_number(a <= b);
    case LaneOp::equal:
      return as_number(a == b);
    case LaneOp::sqrt:
      return l::sqrt(a);
    case LaneOp::fma:
      return l::fma(a, b, c);
    case LaneOp::select:
      return l::select(a < b, b, c);
    case LaneOp::negate:
      return l::negate(a);
    case LaneOp::abs:
      return l::abs(a);
    case LaneOp::is_nan:
      return as_number(l::is_nan(a));
    case LaneOp::pow2i:
      return l::pow2i(a);
    case LaneOp::exponent_of:
      return l::exponent_of(a);
    case LaneOp::mantissa_of:
      return l::mantissa_of(a);
    case LaneOp::round_even:
      return l::round_even(a);
    case LaneOp::scalar_minus_vector:
      return b0 - a;
    case LaneOp::vector_over_scalar:
      return a / b0;
    case LaneOp::fma_scalar_middle:
      return l::fma(a, b0, c);
    case LaneOp::select_scalar:
      return l::select(a <= b, c0, a);
  }
  return a;
}

// The operations that are bit-defined everywhere compare NaN bits too; the arithmetic ones may
// return whichever NaN the processor picks.
bool bit_defined_everywhere(LaneOp op) {
  switch (op) {
    case LaneOp::less:
    case LaneOp::less_equal:
    case LaneOp::equal:
    case LaneOp::select:
    case LaneOp::negate:
    case LaneOp::abs:
    case LaneOp::is_nan:
    case LaneOp::exponent_of:
    case LaneOp::mantissa_of:
    case LaneOp::select_scalar:
      return true;
    default:
      return false;
  }
}

// Inputs where each operation is defined: pow2i takes whole numbers in [-1022, 1023],
// exponent_of and mantissa_of are bit operations defined on every input, round_even takes
// |x| < 2^51 (and its formula is applied as is elsewhere), the rest take anything.
std::vector<double> operands(LaneOp op, std::mt19937_64& random) {
  std::vector<double> values;
  if (op == LaneOp::pow2i) {
    for (int k = -1022; k <= 1023; ++k) values.push_back(k);
    return values;
  }
  values = testing::hostile_values();
  const std::vector<double> more = {1.0,
                                    -1.0,
                                    0.5,
                                    -0.5,
                                    1.5,
                                    2.5,
                                    -2.5,
                                    3.5,
                                    0.49999999999999994,
                                    1e15,
                                    -1e15,
                                    2251799813685247.5,
                                    4503599627370495.0,
                                    1e-5,
                                    123.25,
                                    -7.75,
                                    2.0};
  values.insert(values.end(), more.begin(), more.end());
  std::uniform_real_distribution<double> uniform(-4.0, 4.0);
  std::uniform_int_distribution<int> scale(-1074, 1023);
  for (int i = 0; i < 400; ++i) values.push_back(std::ldexp(uniform(random), scale(random)));
  return values;
}

class LaneTypes : public ::testing::TestWithParam<Level> {};

TEST_P(LaneTypes, EveryOperationGivesTheScalarBitsInEveryLane) {
  const KernelTable* table = table_for(GetParam());
  if (table == nullptr) GTEST_SKIP() << level_name(GetParam()) << " is not on this processor";
  std::mt19937_64 random(5);
  for (int o = 0; o < kLaneOpCount; ++o) {
    const auto op = static_cast<LaneOp>(o);
    const std::vector<double> values = operands(op, random);
    // Each value meets many others, in every operand position and every lane: b and c are the
    // values shifted by different strides.
    const std::size_t count = values.size();
    const std::size_t padded = (count + table->width - 1) / table->width * table->width;
    for (std::size_t stride = 0; stride < count; stride += 1 + stride / 3) {
      std::vector<double> a(padded), b(padded), c(padded), out(padded);
      for (std::size_t i = 0; i < padded; ++i) {
        a[i] = values[i % count];
        b[i] = values[(i + stride) % count];
        c[i] = values[(i * 7 + stride * 3) % count];
      }
      table->lane_probe(op, a.data(), b.data(), c.data(), out.data(), static_cast<Index>(padded));
      for (std::size_t i = 0; i < padded; ++i) {
        const double expected = scalar_op(op, a[i], b[i], c[i], b[0], c[0]);
        const bool equal = bit_defined_everywhere(op) ? bits_of(out[i]) == bits_of(expected)
                                                      : testing::same(out[i], expected);
        ASSERT_TRUE(equal) << "operation " << o << " lane " << i % table->width << ": a "
                           << describe(a[i]) << ", b " << describe(b[i]) << ", c " << describe(c[i])
                           << " gave " << describe(out[i]) << ", not " << describe(expected);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Levels, LaneTypes,
                         ::testing::Values(Level::baseline, Level::avx2, Level::avx512,
                                           Level::neon),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           return std::string(level_name(info.param));
                         });

}  // namespace
}  // namespace oscnet::kernels
