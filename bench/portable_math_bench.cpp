// The library's own exp and log against the C library's, one double at a time over 1024
// arguments in the ranges the library uses: time per call.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "network/kernels/portable_exp.h"
#include "network/kernels/portable_log.h"

namespace {

constexpr int kCount = 1024;

std::vector<double> arguments(double lo, double hi, bool log_uniform) {
  std::vector<double> xs(kCount);
  std::uint64_t state = 1;
  for (double& x : xs) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    const double unit = static_cast<double>(state >> 11) * 0x1p-53;
    x = log_uniform ? std::exp2(lo + (hi - lo) * unit) : lo + (hi - lo) * unit;
  }
  return xs;
}

template <double (*F)(double)>
void run(benchmark::State& state, double lo, double hi, bool log_uniform) {
  const std::vector<double> xs = arguments(lo, hi, log_uniform);
  std::vector<double> ys(kCount);
  for (auto _ : state) {
    for (int i = 0; i < kCount; ++i) ys[i] = F(xs[i]);
    benchmark::DoNotOptimize(ys.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}

double portable_exp(double x) {
  return oscnet::lanes::portable_exp(x);
}
double portable_log(double x) {
  return oscnet::lanes::portable_log(x);
}
double std_exp(double x) {
  return std::exp(x);
}
double std_log(double x) {
  return std::log(x);
}

void exp_portable(benchmark::State& state, double lo, double hi) {
  run<portable_exp>(state, lo, hi, false);
}
void exp_std(benchmark::State& state, double lo, double hi) {
  run<std_exp>(state, lo, hi, false);
}
void log_portable(benchmark::State& state, double lo, double hi, bool log_uniform) {
  run<portable_log>(state, lo, hi, log_uniform);
}
void log_std(benchmark::State& state, double lo, double hi, bool log_uniform) {
  run<std_log>(state, lo, hi, log_uniform);
}

// The Lee-oscillator table's arguments, the softmax's, and the whole finite range.
BENCHMARK_CAPTURE(exp_portable, lee_table, -20.0, 20.0);
BENCHMARK_CAPTURE(exp_std, lee_table, -20.0, 20.0);
BENCHMARK_CAPTURE(exp_portable, softmax, -50.0, 0.0);
BENCHMARK_CAPTURE(exp_std, softmax, -50.0, 0.0);
BENCHMARK_CAPTURE(exp_portable, whole_range, -745.0, 709.0);
BENCHMARK_CAPTURE(exp_std, whole_range, -745.0, 709.0);
// The cross-entropy's sums of exponentials, and every binade.
BENCHMARK_CAPTURE(log_portable, cross_entropy, 1.0, 1000.0, false);
BENCHMARK_CAPTURE(log_std, cross_entropy, 1.0, 1000.0, false);
BENCHMARK_CAPTURE(log_portable, every_binade, -1074.0, 1023.0, true);
BENCHMARK_CAPTURE(log_std, every_binade, -1074.0, 1023.0, true);

// In a portable x86-64 build a double's fma is a call into the C library; the vector levels'
// processors all have the instruction. The same code with fma as one instruction:
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target("fma"), flatten)) double portable_exp_fma(double x) {
  return oscnet::lanes::portable_exp(x);
}
__attribute__((target("fma"), flatten)) double portable_log_fma(double x) {
  return oscnet::lanes::portable_log(x);
}

template <double (*F)(double)>
void run_with_fma(benchmark::State& state, double lo, double hi, bool log_uniform) {
  if (!__builtin_cpu_supports("fma")) {
    state.SkipWithError("this processor has no fma instruction");
    return;
  }
  run<F>(state, lo, hi, log_uniform);
}
void exp_portable_fma(benchmark::State& state, double lo, double hi) {
  run_with_fma<portable_exp_fma>(state, lo, hi, false);
}
void log_portable_fma(benchmark::State& state, double lo, double hi, bool log_uniform) {
  run_with_fma<portable_log_fma>(state, lo, hi, log_uniform);
}

BENCHMARK_CAPTURE(exp_portable_fma, lee_table, -20.0, 20.0);
BENCHMARK_CAPTURE(exp_portable_fma, softmax, -50.0, 0.0);
BENCHMARK_CAPTURE(exp_portable_fma, whole_range, -745.0, 709.0);
BENCHMARK_CAPTURE(log_portable_fma, cross_entropy, 1.0, 1000.0, false);
BENCHMARK_CAPTURE(log_portable_fma, every_binade, -1074.0, 1023.0, true);
#endif

}  // namespace

BENCHMARK_MAIN();
