// Every level's dense products against the plain fma loops, bit for bit, over many shapes and
// with hostile values among the inputs.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "network/kernels/dense_calls.h"
#include "network/kernels/kernel_dispatch.h"
#include "tests/network/kernel_reference.h"

namespace oscnet::kernels {
namespace {

using testing::first_difference;
using testing::Matrix;
using testing::random_matrix;

// Sizes of one product: X is r by n, W is n by u, and Y and G are r by u; all are laid out column
// by column, as the per-row gathers further down read them.
struct Shape {
  Index r, n, u;
};

// Printed through SCOPED_TRACE, so a failure names the shape it happened at.
std::ostream& operator<<(std::ostream& out, const Shape& s) {
  return out << s.r << " rows, " << s.n << " inputs, " << s.u << " units";
}

// Rows, inputs and units from 1 to 300: primes, odd tails around every vector width and tile,
// and sizes past the 256-term panels and the 192-row blocks, so that sums are continued across
// panels and blocks.
std::vector<Shape> shapes() {
  const std::vector<Index> sizes = {1,  2,  3,   4,   5,   7,   8,   9,   11, 13,
                                    16, 17, 23,  24,  25,  31,  32,  33,  47, 48,
                                    64, 97, 127, 191, 192, 193, 256, 257, 300};
  std::vector<Shape> all;
  // Each size as rows, inputs and units in turn, against a few partners.
  const std::vector<Index> partners = {1, 6, 13, 40};
  // 29 sizes times 4 partners times 3 roles gives 348 shapes before the random ones.
  for (Index s : sizes) {
    for (Index p : partners) {
      all.push_back({s, p, 7});
      all.push_back({3, s, p});
      all.push_back({p, 9, s});
    }
  }
  // A spread of mixed shapes.
  std::mt19937_64 random(20240611);
  // The engine has a fixed seed, so a run repeats its shapes on the same standard library.
  std::uniform_int_distribution<std::size_t> pick(0, sizes.size() - 1);
  for (int i = 0; i < 60; ++i) {
    Shape s{sizes[pick(random)], sizes[pick(random)], sizes[pick(random)]};
    // Draws whose product exceeds 3,000,000 are dropped to bound the run time; 300 by 300 by 300
    // (27,000,000) is added below on purpose instead.
    if (s.r * s.n * s.u <= 3'000'000) all.push_back(s);
  }
  all.push_back({300, 300, 300});
  // 784 inputs are three full 256-term panels plus a 16-term tail.
  all.push_back({1, 784, 256});
  all.push_back({32, 784, 256});
  return all;
}

class DenseKernels : public ::testing::TestWithParam<Level> {
 protected:
  void SetUp() override {
    table_ = table_for(GetParam());
    // GTEST_SKIP in SetUp skips the test body, so the tests never reach a null table_.
    if (table_ == nullptr) GTEST_SKIP() << level_name(GetParam()) << " is not on this processor";
  }

  // Scratch of exactly the documented size, at an address that is not a cache line's start,
  // followed by a guard that must come out untouched.
  struct Scratch {
    // One leading canary, the usable doubles, then 64 trailing canaries; data() starts one double
    // into the vector.
    explicit Scratch(std::size_t doubles) : storage(doubles + 1 + kGuard, kCanary) {}
    double* data() { return storage.data() + 1; }
    // Compares bit patterns, not values, so any write to a guard slot shows, even one that leaves
    // a value comparing equal.
    bool guard_intact(std::size_t doubles) const {
      for (std::size_t i = 1 + doubles; i < storage.size(); ++i) {
        if (testing::bits_of(storage[i]) != testing::bits_of(kCanary)) return false;
      }
      return testing::bits_of(storage[0]) == testing::bits_of(kCanary);
    }
    static constexpr std::size_t kGuard = 64;
    static constexpr double kCanary = -1234.5;
    std::vector<double> storage;
  };

  const KernelTable* table_ = nullptr;
};

TEST_P(DenseKernels, EqualThePlainLoopsBitForBit) {
  std::mt19937_64 random(7);
  for (const Shape& s : shapes()) {
    SCOPED_TRACE(::testing::Message() << s);
    const Matrix X = random_matrix(s.r * s.n, random, 0.02);
    const Matrix W = random_matrix(s.n * s.u, random, 0.02);
    const Matrix G = random_matrix(s.r * s.u, random, 0.02);
    const std::size_t need = scratch_doubles(s.r, s.n, s.u);
    Scratch scratch(need);

    // Outputs start at 99.0 so that an element a kernel never writes differs from the reference.
    Matrix Y(s.r * s.u, 99.0), D(s.r * s.n, 99.0), dW(s.n * s.u, 99.0), sums(s.u, 99.0);
    // All three products share one scratch buffer, sized by scratch_doubles for this shape, and
    // the guard is checked once after all of them.
    table_->forward(X.data(), W.data(), Y.data(), s.r, s.n, s.u, scratch.data());
    table_->input_gradient(G.data(), W.data(), D.data(), s.r, s.n, s.u, scratch.data());
    table_->weight_gradient(X.data(), G.data(), dW.data(), s.r, s.n, s.u, scratch.data());
    table_->column_sums(G.data(), sums.data(), s.r, s.u);
    ASSERT_TRUE(scratch.guard_intact(need));

    const Matrix Y_ref = testing::reference_forward(X, W, s.r, s.n, s.u);
    const Matrix D_ref = testing::reference_input_gradient(G, W, s.r, s.n, s.u);
    const Matrix dW_ref = testing::reference_weight_gradient(X, G, s.r, s.n, s.u);
    const Matrix sums_ref = testing::reference_column_sums(G, s.r, s.u);
    // first_difference gives -1 when every element matches; the streamed message, which indexes
    // with at, is evaluated only when the assertion fails.
    Index at = first_difference(Y, Y_ref, s.r * s.u);
    ASSERT_EQ(at, -1) << "forward " << testing::describe(Y[at]) << " instead of "
                      << testing::describe(Y_ref[at]);
    at = first_difference(D, D_ref, s.r * s.n);
    ASSERT_EQ(at, -1) << "input gradient " << testing::describe(D[at]) << " instead of "
                      << testing::describe(D_ref[at]);
    at = first_difference(dW, dW_ref, s.n * s.u);
    ASSERT_EQ(at, -1) << "weight gradient " << testing::describe(dW[at]) << " instead of "
                      << testing::describe(dW_ref[at]);
    at = first_difference(sums, sums_ref, s.u);
    ASSERT_EQ(at, -1) << "column sums " << testing::describe(sums[at]) << " instead of "
                      << testing::describe(sums_ref[at]);
  }
}

// A batch gives each row the bits that row gets alone, through the one-row forms.
TEST_P(DenseKernels, RowsOfABatchEqualRowsAlone) {
  std::mt19937_64 random(11);
  // 301 inputs run one term past a 256-term panel plus 44, and 29 rows is not a multiple of a
  // vector width.
  const Index r = 29, n = 301, u = 37;
  const Matrix X = random_matrix(r * n, random, 0.01);
  const Matrix W = random_matrix(n * u, random, 0.01);
  const Matrix G = random_matrix(r * u, random, 0.01);
  std::vector<double> scratch(scratch_doubles(r, n, u));
  Matrix Y(r * u), D(r * n);
  table_->forward(X.data(), W.data(), Y.data(), r, n, u, scratch.data());
  table_->input_gradient(G.data(), W.data(), D.data(), r, n, u, scratch.data());
  for (Index i = 0; i < r; ++i) {
    Matrix x(n), g(u), y(u), d(n);
    // Element (i, k) of the column-major X sits at i + k * r; row i is gathered into a contiguous
    // one-row operand.
    for (Index k = 0; k < n; ++k) x[k] = X[i + k * r];
    for (Index j = 0; j < u; ++j) g[j] = G[i + j * r];
    // The same kernels with r = 1, against the same W and a scratch sized for the whole batch.
    table_->forward(x.data(), W.data(), y.data(), 1, n, u, scratch.data());
    table_->input_gradient(g.data(), W.data(), d.data(), 1, n, u, scratch.data());
    for (Index j = 0; j < u; ++j) ASSERT_TRUE(testing::same(y[j], Y[i + j * r])) << i << "," << j;
    for (Index k = 0; k < n; ++k) ASSERT_TRUE(testing::same(d[k], D[i + k * r])) << i << "," << k;
  }
}

// Every sum starts at +0.0: terms that are all -0.0 add up to +0.0, never to -0.0.
TEST_P(DenseKernels, SumsOfNegativeZerosArePositiveZero) {
  for (Index r : {1, 2, 5, 40}) {
    const Index n = 3, u = 10;
    // Every product in forward and input_gradient is -0.0 times 1.5, which is -0.0;
    // weight_gradient takes the positive G because its X factors are already -0.0.
    const Matrix X(r * n, -0.0), W(n * u, 1.5), G(r * u, -0.0), G_positive(r * u, 2.5);
    std::vector<double> scratch(scratch_doubles(r, n, u));
    Matrix Y(r * u, 7.0), D(r * n, 7.0), dW(n * u, 7.0), sums(u, 7.0);
    table_->forward(X.data(), W.data(), Y.data(), r, n, u, scratch.data());
    table_->input_gradient(G.data(), W.data(), D.data(), r, n, u, scratch.data());
    table_->weight_gradient(X.data(), G_positive.data(), dW.data(), r, n, u, scratch.data());
    table_->column_sums(G.data(), sums.data(), r, u);
    for (const Matrix* m : {&Y, &D, &dW, &sums}) {
      // Zero bits means +0.0 exactly, since -0.0 has the sign bit set.
      for (double x : *m) ASSERT_EQ(testing::bits_of(x), 0u) << "r = " << r;
    }
  }
}

// An empty sum is +0.0; with no rows or no columns nothing is written.
TEST_P(DenseKernels, EmptySumsAndEmptyOutputs) {
  const Matrix none;
  Matrix Y(4 * 3, 5.0), dW(2 * 3, 5.0), sums(3, 5.0);
  // One buffer large enough for both empty shapes used below.
  std::vector<double> scratch(scratch_doubles(4, 0, 3) + scratch_doubles(0, 2, 3));
  // With n = 0 each of the 12 outputs is an empty sum and must be overwritten with +0.0, replacing
  // the 5.0.
  table_->forward(none.data(), none.data(), Y.data(), 4, 0, 3, scratch.data());
  for (double y : Y) EXPECT_EQ(testing::bits_of(y), 0u);
  // With r = 0 the n by u weight gradient still exists and gets +0.0 in each element.
  table_->weight_gradient(none.data(), none.data(), dW.data(), 0, 2, 3, scratch.data());
  for (double w : dW) EXPECT_EQ(testing::bits_of(w), 0u);
  table_->column_sums(none.data(), sums.data(), 0, 3);
  for (double s : sums) EXPECT_EQ(testing::bits_of(s), 0u);
  Matrix untouched(4, 5.0);
  // r = 0 or u = 0 gives Y no elements, so the 4 doubles must keep their 5.0.
  table_->forward(none.data(), none.data(), untouched.data(), 0, 3, 2, scratch.data());
  table_->forward(none.data(), none.data(), untouched.data(), 2, 3, 0, scratch.data());
  for (double x : untouched) EXPECT_EQ(x, 5.0);
}

// All four levels are listed on every processor; those table_for cannot supply skip in SetUp, and
// the generator names each instance by level_name.
INSTANTIATE_TEST_SUITE_P(Levels, DenseKernels,
                         ::testing::Values(Level::baseline, Level::avx2, Level::avx512,
                                           Level::neon),
                         [](const ::testing::TestParamInfo<Level>& info) {
                           return std::string(level_name(info.param));
                         });

// The Eigen entry points check shapes, shape their outputs and run the table's kernels.
TEST(DenseCalls, ShapeTheOutputsAndRunTheKernels) {
  std::mt19937_64 random(3);
  const Index r = 5, n = 11, u = 4;
  // Eigen matrices default to column-major order, so copying the flat test data in keeps the
  // layout the reference functions use.
  Eigen::MatrixXd X(r, n), W(n, u), G(r, u);
  const Matrix x = random_matrix(r * n, random, 0.0), w = random_matrix(n * u, random, 0.0),
               g = random_matrix(r * u, random, 0.0);
  std::copy(x.begin(), x.end(), X.data());
  std::copy(w.begin(), w.end(), W.data());
  std::copy(g.begin(), g.end(), G.data());
  std::vector<double> scratch(scratch_doubles(r, n, u));
  // Left empty so that each call has to give its output the right shape.
  Eigen::MatrixXd Y, D, dW, s;
  const KernelTable& table = *table_for(Level::baseline);
  ASSERT_TRUE(dense_forward(X, W, Y, scratch.data(), table));
  ASSERT_TRUE(dense_input_gradient(G, W, D, scratch.data(), table));
  ASSERT_TRUE(dense_weight_gradient(X, G, dW, scratch.data(), table));
  dense_column_sums(G, s, table);
  ASSERT_EQ(Y.rows(), r);
  ASSERT_EQ(Y.cols(), u);
  ASSERT_EQ(D.rows(), r);
  ASSERT_EQ(D.cols(), n);
  ASSERT_EQ(dW.rows(), n);
  ASSERT_EQ(dW.cols(), u);
  // Column sums come back as one row of u.
  ASSERT_EQ(s.rows(), 1);
  ASSERT_EQ(s.cols(), u);
  const Matrix Y_ref = testing::reference_forward(x, w, r, n, u);
  const Matrix D_ref = testing::reference_input_gradient(g, w, r, n, u);
  const Matrix dW_ref = testing::reference_weight_gradient(x, g, r, n, u);
  const Matrix s_ref = testing::reference_column_sums(g, r, u);
  EXPECT_EQ(first_difference(Matrix(Y.data(), Y.data() + Y.size()), Y_ref, r * u), -1);
  EXPECT_EQ(first_difference(Matrix(D.data(), D.data() + D.size()), D_ref, r * n), -1);
  EXPECT_EQ(first_difference(Matrix(dW.data(), dW.data() + dW.size()), dW_ref, n * u), -1);
  EXPECT_EQ(first_difference(Matrix(s.data(), s.data() + s.size()), s_ref, u), -1);

  // Operands that do not fit leave the output as it was.
  Eigen::MatrixXd kept = Eigen::MatrixXd::Constant(2, 2, 8.0);
  // X is 5 by 11 and G is 5 by 4: the inner sizes 11 and 5 differ.
  EXPECT_FALSE(dense_forward(X, G, kept, scratch.data(), table));
  // G has 4 columns but X, standing for the weights, has 11.
  EXPECT_FALSE(dense_input_gradient(G, X, kept, scratch.data(), table));
  // W has 11 rows where the 5 rows of X are needed.
  EXPECT_FALSE(dense_weight_gradient(X, W, kept, scratch.data(), table));
  // Comparing the whole matrix also checks that it was not resized.
  EXPECT_EQ(kept, Eigen::MatrixXd::Constant(2, 2, 8.0));
}

}  // namespace
}  // namespace oscnet::kernels
