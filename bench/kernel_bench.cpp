// The dense-layer kernels of every level on this processor, on the medium and large layer
// stacks: the forward pass of 1000 rows, a training step of 32 rows, and the products of one
// row; beside them Eigen's products as the nodes do them today, and the same kernels with a
// separate multiply and add in place of the fused multiply-add (kernel_bench_unfused.h).
// Counters: `row` seconds per row, `rows/s`, `flop/s` (two per multiply-add).
#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_common.h"
#include "bench_networks.h"
#include "kernel_bench_unfused.h"
#include "network/kernels/kernel_dispatch.h"

namespace oscnet_bench {
namespace {

using oscnet::kernels::Index;
using oscnet::kernels::KernelTable;
using oscnet::kernels::Level;

// One dense layer from n inputs to u units: W holds n*u weights, read as an n-by-u column-major
// matrix (eigen_forward maps it so), and b holds u biases.
struct Layer {
  Index n, u;
  std::vector<double> W, b;
};

// Uniform draws in [-scale, scale); the generator is taken by reference, so successive calls
// continue one stream and the order of calls fixes the values.
std::vector<double> random_values(std::size_t count, double scale, std::mt19937_64& random) {
  std::uniform_real_distribution<double> uniform(-scale, scale);
  std::vector<double> v(count);
  for (double& x : v) x = uniform(random);
  return v;
}

// The fixed seed gives every benchmark of a shape the same weights. Widths chain inputs, hidden
// units and outputs, so k hidden layers make k+1 layers: inputs 4, units {8}, outputs 2 give
// layers 4→8 and 8→2.
std::vector<Layer> layers_of(const Shape& s) {
  std::mt19937_64 random(1);
  std::vector<Index> widths = {s.inputs};
  for (int u : s.units) widths.push_back(u);
  widths.push_back(s.outputs);
  std::vector<Layer> layers;
  for (std::size_t l = 0; l + 1 < widths.size(); ++l) {
    const Index n = widths[l], u = widths[l + 1];
    layers.push_back({n, u, random_values(n * u, 0.1, random), random_values(u, 0.1, random)});
  }
  return layers;
}

// Multiply-adds of one row through the stack, the sum of n*u: 4→8→2 gives 32+16 = 48, which the
// flop/s counters double to 96 per row.
double multiply_adds(const std::vector<Layer>& layers) {
  double total = 0;
  for (const Layer& L : layers) total += static_cast<double>(L.n) * L.u;
  return total;
}

// The largest need of any layer for r rows, so that one buffer serves every layer in turn.
std::size_t scratch_for(const std::vector<Layer>& layers, Index r) {
  std::size_t most = 0;
  for (const Layer& L : layers) {
    const std::size_t need = oscnet::kernels::scratch_doubles(r, L.n, L.u);
    if (need > most) most = need;
  }
  return most;
}

// z = y + b on every row, then the rectifier except on the last layer; in loops that the
// compiler vectorises, as a layer of the library would do it.
void bias_and_rectify(double* z, double* a, const double* b, Index r, Index u, bool rectify) {
  // Matrices are column-major with r rows, so column j of z starts at z + j*r.
  for (Index j = 0; j < u; ++j) {
    double* zj = z + j * r;
    double* aj = a + j * r;
    const double bj = b[j];
    for (Index i = 0; i < r; ++i) zj[i] = zj[i] + bj;
    if (rectify) {
      // The rectified value goes to a, while z keeps the sum for train_step's mask.
      for (Index i = 0; i < r; ++i) aj[i] = zj[i] < 0.0 ? 0.0 : zj[i];
    } else {
      for (Index i = 0; i < r; ++i) aj[i] = zj[i];
    }
  }
}

/// Activations of a forward pass kept for the backward one.
struct Pass {
  // Holds one more entry than there are layers: the input of layer l is entry l, and its output is
  // entry l+1.
  std::vector<std::vector<double>> inputs;  // the input of each layer, then the output
  std::vector<std::vector<double>> sums;    // z of each layer
  std::vector<double> scratch;
  // Only the first input is drawn (seed 2, r*n values); every later activation and sum starts as
  // r*u zeros and is overwritten by run_forward.
  Pass(const std::vector<Layer>& layers, Index r) : scratch(scratch_for(layers, r)) {
    std::mt19937_64 random(2);
    inputs.emplace_back(random_values(r * layers[0].n, 1.0, random));
    for (const Layer& L : layers) {
      inputs.emplace_back(r * L.u);
      sums.emplace_back(r * L.u);
    }
  }
};

// Layer l reads inputs[l] and writes sums[l], then inputs[l+1]; only the last layer skips the
// rectifier, so the stack's output is linear.
void run_forward(const KernelTable& t, const std::vector<Layer>& layers, Pass& p, Index r) {
  for (std::size_t l = 0; l < layers.size(); ++l) {
    const Layer& L = layers[l];
    t.forward(p.inputs[l].data(), L.W.data(), p.sums[l].data(), r, L.n, L.u, p.scratch.data());
    bias_and_rectify(p.sums[l].data(), p.inputs[l + 1].data(), L.b.data(), r, L.u,
                     l + 1 < layers.size());
  }
}

void forward_rows(benchmark::State& state, const KernelTable* t, const Shape& s, Index r) {
  const std::vector<Layer> layers = layers_of(s);
  Pass p(layers, r);
  for (auto _ : state) {
    run_forward(*t, layers, p, r);
    benchmark::DoNotOptimize(p.inputs.back().data());
  }
  report_per(state, "row", static_cast<double>(r));
  // An iteration-invariant rate multiplies the per-iteration count by the iterations and divides
  // by the time, giving flops per second.
  state.counters["flop/s"] = benchmark::Counter(2 * multiply_adds(layers) * r,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

// Forward, the loss gradient of squared error, then for each layer from the last: the weight
// gradient, the bias gradient, and (but for the first) the input gradient through the
// rectifier; then gradient descent on every weight and bias.
void train_step(benchmark::State& state, const KernelTable* t, const Shape& s, Index r) {
  std::vector<Layer> layers = layers_of(s);
  // The untouched weights, copied back every kRestoreEvery steps.
  const std::vector<Layer> start = layers;
  Pass p(layers, r);
  std::mt19937_64 random(3);
  // Seed 3; one target per output value, r times the last layer's width.
  const std::vector<double> target = random_values(r * layers.back().u, 1.0, random);
  std::vector<std::vector<double>> dW, db, grads;
  for (const Layer& L : layers) {
    dW.emplace_back(L.n * L.u);
    db.emplace_back(L.u);
    grads.emplace_back(r * L.u);
  }
  std::vector<double> input_gradient;
  const oscnet::GradientDescent::Step descent{kRate};
  // The rate argument is ignored: the step's rate comes from `descent`, built from kRate. The
  // update is the table's gradient descent rule, passed no state.
  const auto update = [&](double* w, const double* g, Index count, double /*rate*/) {
    t->rules[oscnet::GradientDescent::kCode].flat(w, g, nullptr, count, &descent);
  };
  long steps = 0;
  for (auto _ : state) {
    run_forward(*t, layers, p, r);
    const std::size_t last = layers.size() - 1;
    // The gradient of the squared error summed over outputs and divided by the rows: 2(y − t)/r,
    // so r = 32 gives a scale of 0.0625.
    const double scale = 2.0 / static_cast<double>(r);
    for (std::size_t i = 0; i < target.size(); ++i) {
      grads[last][i] = scale * (p.inputs.back()[i] - target[i]);
    }
    // Counts l down from the last layer to 0; testing before the decrement keeps the unsigned
    // index from wrapping.
    for (std::size_t l = layers.size(); l-- > 0;) {
      const Layer& L = layers[l];
      t->weight_gradient(p.inputs[l].data(), grads[l].data(), dW[l].data(), r, L.n, L.u,
                         p.scratch.data());
      t->column_sums(grads[l].data(), db[l].data(), r, L.u);
      // The first layer's input gradient would be the gradient of the input rows, which nothing
      // trains, so the loop stops after that layer's weight and bias gradients.
      if (l == 0) break;
      t->input_gradient(grads[l].data(), L.W.data(), grads[l - 1].data(), r, L.n, L.u,
                        p.scratch.data());
      // The sums of layer l−1, whose output was rectified, since only the last layer skips the
      // rectifier.
      const std::vector<double>& z = p.sums[l - 1];
      for (std::size_t i = 0; i < z.size(); ++i) {
        // The rectifier passes no gradient where the sum is not positive; written as !(z > 0) so a
        // not-a-number sum is zeroed too.
        if (!(z[i] > 0.0)) grads[l - 1][i] = 0.0;
      }
    }
    for (std::size_t l = 0; l < layers.size(); ++l) {
      update(layers[l].W.data(), dW[l].data(), static_cast<Index>(dW[l].size()), kRate);
      update(layers[l].b.data(), db[l].data(), static_cast<Index>(db[l].size()), kRate);
    }
    // Copying the weights back keeps them from moving more than kRestoreEvery steps from their
    // start.
    if (++steps % kRestoreEvery == 0) layers = start;
  }
  // r rows per iteration, turned into a rate like the flop/s counters.
  state.counters["rows/s"] =
      benchmark::Counter(static_cast<double>(r), benchmark::Counter::kIsIterationInvariantRate);
  report_per(state, "row", static_cast<double>(r));
}

enum class Product { forward, input_gradient, weight_gradient };

// One product of one row through every layer of the stack.
void one_row(benchmark::State& state, const KernelTable* t, const Shape& s, Product product) {
  // Each product runs with a single row (r = 1), on x of n inputs and g of u gradients per layer.
  const std::vector<Layer> layers = layers_of(s);
  std::mt19937_64 random(4);
  std::vector<std::vector<double>> x, g, out;
  for (const Layer& L : layers) {
    x.push_back(random_values(L.n, 1.0, random));
    g.push_back(random_values(L.u, 1.0, random));
    // n*u doubles hold the largest of the three results: u for forward, n for the input gradient,
    // n*u for the weight gradient.
    out.emplace_back(L.n * L.u);
  }
  std::vector<double> scratch(scratch_for(layers, 1));
  for (auto _ : state) {
    for (std::size_t l = 0; l < layers.size(); ++l) {
      const Layer& L = layers[l];
      switch (product) {
        case Product::forward:
          t->forward(x[l].data(), L.W.data(), out[l].data(), 1, L.n, L.u, scratch.data());
          break;
        case Product::input_gradient:
          t->input_gradient(g[l].data(), L.W.data(), out[l].data(), 1, L.n, L.u, scratch.data());
          break;
        case Product::weight_gradient:
          t->weight_gradient(x[l].data(), g[l].data(), out[l].data(), 1, L.n, L.u, scratch.data());
          break;
      }
    }
    benchmark::DoNotOptimize(out.back().data());
  }
  state.counters["flop/s"] =
      benchmark::Counter(2 * multiply_adds(layers), benchmark::Counter::kIsIterationInvariantRate);
}

// Eigen's products as the nodes use them: one row as a row vector times W, many as a matrix
// product.
void eigen_forward(benchmark::State& state, const Shape& s, Index r) {
  // Products only, with no bias or rectifier, so this measures the same work as the kernels'
  // forward product.
  const std::vector<Layer> layers = layers_of(s);
  std::vector<Eigen::MatrixXd> W, Y;
  for (const Layer& L : layers) {
    W.push_back(Eigen::Map<const Eigen::MatrixXd>(L.W.data(), L.n, L.u));
    Y.emplace_back(r, L.u);
  }
  Eigen::MatrixXd X = Eigen::MatrixXd::Random(r, layers[0].n);
  for (auto _ : state) {
    const Eigen::MatrixXd* in = &X;
    for (std::size_t l = 0; l < layers.size(); ++l) {
      // For one row, the matrices are mapped as row vectors so that Eigen takes its
      // vector-times-matrix path, as the nodes do. Y[l] is 1-by-u there, so its data holds exactly
      // u values.
      if (r == 1) {
        Eigen::Map<Eigen::RowVectorXd>(Y[l].data(), Y[l].cols()).noalias() =
            Eigen::Map<const Eigen::RowVectorXd>(in->data(), in->cols()) * W[l];
      } else {
        // noalias lets Eigen write the product straight into Y[l] without a temporary.
        Y[l].noalias() = *in * W[l];
      }
      in = &Y[l];
    }
    benchmark::DoNotOptimize(Y.back().data());
  }
  report_per(state, "row", static_cast<double>(r));
  state.counters["flop/s"] = benchmark::Counter(2 * multiply_adds(layers) * r,
                                                benchmark::Counter::kIsIterationInvariantRate);
}

void register_all() {
  // The two stacks measured, picked by name out of the shared shapes.
  const Shape* stacks[2] = {nullptr, nullptr};
  for (const Shape& s : shapes()) {
    if (s.name == "medium") stacks[0] = &s;
    if (s.name == "large") stacks[1] = &s;
  }
  struct Variant {
    std::string name;
    const KernelTable* table;
  };
  std::vector<Variant> variants;
  // A level this processor cannot run gives a null table and is skipped. Its unfused twin is kept
  // only when its tiles, panel depth and block rows match, so that any difference in time comes
  // from the multiply-add alone.
  for (Level level : {Level::baseline, Level::avx2, Level::avx512, Level::neon}) {
    const KernelTable* table = oscnet::kernels::table_for(level);
    if (table == nullptr) continue;
    variants.push_back({oscnet::kernels::level_name(level), table});
    const KernelTable* unfused = unfused_table_for(level);
    if (unfused == nullptr) continue;
    const bool same_tiling =
        unfused->tile_rows == table->tile_rows && unfused->tile_columns == table->tile_columns &&
        unfused->panel_depth == table->panel_depth && unfused->block_rows == table->block_rows;
    if (!same_tiling) {
      std::fprintf(stderr, "%s_unfused left out: its tiling is not the library's\n", table->name);
      continue;
    }
    variants.push_back({std::string(table->name) + "_unfused", unfused});
  }
  // Per stack: five benchmarks for each variant, then Eigen's forward pass of 1000 rows and of one
  // row. Names read product/stack/variant.
  for (const Shape* s : stacks) {
    const std::string stack = s->name;
    for (const Variant& v : variants) {
      benchmark::RegisterBenchmark(("forward_1000/" + stack + "/" + v.name).c_str(), forward_rows,
                                   v.table, *s, Index{1000});
      benchmark::RegisterBenchmark(("train_32/" + stack + "/" + v.name).c_str(), train_step,
                                   v.table, *s, Index{32});
      benchmark::RegisterBenchmark(("row_forward/" + stack + "/" + v.name).c_str(), one_row,
                                   v.table, *s, Product::forward);
      benchmark::RegisterBenchmark(("row_input_gradient/" + stack + "/" + v.name).c_str(), one_row,
                                   v.table, *s, Product::input_gradient);
      benchmark::RegisterBenchmark(("row_weight_gradient/" + stack + "/" + v.name).c_str(), one_row,
                                   v.table, *s, Product::weight_gradient);
    }
    benchmark::RegisterBenchmark(("forward_1000/" + stack + "/eigen").c_str(), eigen_forward, *s,
                                 Index{1000});
    benchmark::RegisterBenchmark(("row_forward/" + stack + "/eigen").c_str(), eigen_forward, *s,
                                 Index{1});
  }
}

}  // namespace
}  // namespace oscnet_bench

// Registration comes first, so that the filter given on the command line applies to these
// benchmarks. Arguments the library does not recognise end the run with status 1.
int main(int argc, char** argv) {
  oscnet_bench::register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
