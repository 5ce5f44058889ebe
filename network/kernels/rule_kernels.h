#pragma once

// The update rules of network/rules/ along arrays, instantiated for one level's lane type from the
// library's list of rules: every level moves a coefficient with the rule's own step, written once,
// so the bits are the same at every width. The last few coefficients of an array go through a
// vector padded with zeros, never through the double form, whose instantiation here would be
// compiled for this level and could be picked by the linker for callers of every level.

#include <cstring>

#include "network/kernels/kernel_table.h"
#include "network/kernels/lane_access.h"
#include "network/kernels/upper_state.h"
#include "network/update_rules.h"

namespace oscnet::kernels {
namespace {

template <class V, class Rule>
struct RuleLanes {
  static constexpr int kWidth = lanes::width_of<V>;
  static constexpr int kSlots = Rule::kSlots > 0 ? Rule::kSlots : 1;

  // Moves `count` (at most kWidth) coefficients at offset `at`, their gradients given as a lane.
  static void move(double* w, V g, double* const* slots, Index at, Index count,
                   const typename Rule::Step& step) {
    if (count == kWidth) {
      V state[kSlots];
      for (int s = 0; s < Rule::kSlots; ++s) state[s] = lanes::load<V>(slots[s] + at);
      lanes::store(w + at, Rule::update(lanes::load<V>(w + at), g, state, step));
      for (int s = 0; s < Rule::kSlots; ++s) lanes::store(slots[s] + at, state[s]);
      return;
    }
    double wide[kWidth] = {};
    double wide_slots[kSlots][kWidth] = {};
    for (Index k = 0; k < count; ++k) wide[k] = w[at + k];
    V state[kSlots];
    for (int s = 0; s < Rule::kSlots; ++s) {
      for (Index k = 0; k < count; ++k) wide_slots[s][k] = slots[s][at + k];
      state[s] = lanes::load<V>(wide_slots[s]);
    }
    lanes::store(wide, Rule::update(lanes::load<V>(wide), g, state, step));
    for (Index k = 0; k < count; ++k) w[at + k] = wide[k];
    for (int s = 0; s < Rule::kSlots; ++s) {
      lanes::store(wide_slots[s], state[s]);
      for (Index k = 0; k < count; ++k) slots[s][at + k] = wide_slots[s][k];
    }
  }

  static V gradients(const double* g, Index at, Index count) {
    if (count == kWidth) return lanes::load<V>(g + at);
    double wide[kWidth] = {};
    for (Index k = 0; k < count; ++k) wide[k] = g[at + k];
    return lanes::load<V>(wide);
  }

  static void flat(double* w, const double* g, double* const* slots, Index count,
                   const void* step) {
    const auto& s = *static_cast<const typename Rule::Step*>(step);
    for (Index at = 0; at < count; at += kWidth) {
      const Index n = count - at < kWidth ? count - at : kWidth;
      move(w, gradients(g, at, n), slots, at, n, s);
    }
  }

  // Weight (k, j) of an n x u matrix moves by x_k g_j, the product the weight-gradient kernel
  // forms for one row: fma(x_k, g_j, +0.0).
  static void outer(double* w, const double* x, Index n, const double* g, Index u,
                    double* const* slots, const void* step, double* kept) {
    const auto& s = *static_cast<const typename Rule::Step*>(step);
    if (n % kWidth != 0 && n <= kRun) {
      outer_in_runs(w, x, n, g, u, slots, s, kept);
      return;
    }
    for (Index j = 0; j < u; ++j) {
      const V gj = V(g[j]);
      for (Index k = 0; k < n; k += kWidth) {
        const Index count = n - k < kWidth ? n - k : kWidth;
        const V G = fma(gradients(x, k, count), gj, V(0.0));
        const Index at = j * n + k;
        if (kept != nullptr) {
          double wide[kWidth];
          lanes::store(wide, G);
          for (Index c = 0; c < count; ++c) kept[at + c] = wide[c];
        }
        move(w, G, slots, at, count, s);
      }
    }
  }

  // W is stored by columns, so the steps of several short columns lie side by side: they are
  // formed into a buffer and moved as one run, instead of each column ending in a padded move.
  static constexpr Index kRun = 256;

  static void outer_in_runs(double* w, const double* x, Index n, const double* g, Index u,
                            double* const* slots, const typename Rule::Step& s, double* kept) {
    // x padded with zeros to whole vectors; each column's last vector spills into the next
    // column's place in the run, which the next column then overwrites.
    double padded[kRun + kWidth];
    double run[kRun + kWidth];
    const Index whole = (n + kWidth - 1) / kWidth * kWidth;
    for (Index k = 0; k < whole; ++k) padded[k] = k < n ? x[k] : 0.0;
    for (Index j = 0; j < u;) {
      const Index columns = u - j < kRun / n ? u - j : kRun / n;
      for (Index c = 0; c < columns; ++c) {
        const V gj = V(g[j + c]);
        for (Index k = 0; k < n; k += kWidth) {
          lanes::store(run + c * n + k, fma(lanes::load<V>(padded + k), gj, V(0.0)));
        }
      }
      const Index count = columns * n;
      const Index at = j * n;
      if (kept != nullptr) std::memcpy(kept + at, run, sizeof(double) * count);
      for (Index i = 0; i < count; i += kWidth) {
        const Index m = count - i < kWidth ? count - i : kWidth;
        move(w, gradients(run, i, m), slots, at + i, m, s);
      }
      j += columns;
    }
  }
};

template <class V, class... Rules>
constexpr void fill_rule_kernels(RuleKernels* out, RuleList<Rules...>) {
  const RuleKernels kernels[] = {{&LeavesUpperClean<&RuleLanes<V, Rules>::flat>::call,
                                  &LeavesUpperClean<&RuleLanes<V, Rules>::outer>::call}...};
  for (std::size_t i = 0; i < sizeof...(Rules); ++i) out[i] = kernels[i];
}

}  // namespace
}  // namespace oscnet::kernels
