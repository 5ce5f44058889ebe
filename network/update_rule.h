#pragma once

// What an update rule states, once. A rule is a type with:
//
//   static constexpr int kCode;            its code, as hosts pass it (OSCNET_ADAM, ...)
//   static constexpr const char* kName;    its name, as the trainer and Python take it
//   static constexpr int kSlots;           doubles of state per coefficient (0 or more)
//   struct Counter;                        per-network state besides (Adam's step count), zero
//                                          when made; reset puts it back
//   struct Step;                           what one step of the whole network uses
//   static Step begin(Counter&, double lr) starts a step of the network, advancing the counter
//   template <class V>
//   static V update(V w, V g, V* state, const Step&)
//                                          the coefficient w moved by its gradient g, with its
//                                          kSlots state values, which it updates in place
//
// `update` is written over a lane type V (see network/kernels/lanes.h): double, or a vector of
// doubles, so that every pass and every instruction set moves a coefficient with the same
// operations and the same bits.

#include <cstddef>
#include <vector>

#include "nodes/nodes.h"

namespace oscnet {

/// A rule's state for a whole network: the counter, and kSlots matrices per parameter shaped
/// like it (parameter p's slot s is slots[p * kSlots + s]).
template <typename Rule>
struct RuleState {
  typename Rule::Counter counter{};
  std::vector<MatrixXd> slots;
  bool made = false;  ///< slots exist for the network's parameters

  /// Makes zero slots for `parameters`, unless made already. May throw std::bad_alloc, leaving
  /// the state as it was.
  void make(const std::vector<Nodes*>& parameters) {
    if (made) return;
    std::vector<MatrixXd> zeros;
    zeros.reserve(parameters.size() * Rule::kSlots);
    for (const Nodes* P : parameters) {
      for (int s = 0; s < Rule::kSlots; ++s) {
        zeros.push_back(MatrixXd::Zero(P->value.rows(), P->value.cols()));
      }
    }
    slots = std::move(zeros);
    made = true;
  }

  /// Back to the state of a rule never used: zero slots and counter.
  void reset() {
    counter = typename Rule::Counter{};
    for (MatrixXd& slot : slots) slot.setZero();
  }

  double* slot(std::size_t parameter, int s) {
    return slots[parameter * Rule::kSlots + static_cast<std::size_t>(s)].data();
  }
};

}  // namespace oscnet
