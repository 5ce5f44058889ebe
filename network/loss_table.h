#pragma once

// The losses the library knows, by code, and how each is put over a network's output layer.

#include "nodes/nodes.h"

namespace oscnet {

/// One loss: its code, its name, the fewest outputs it makes sense for, and how to build it.
struct Loss {
  int code;
  const char* name;
  int min_outputs;
  /// Puts the loss over the output layer's sums `logits` and the target; returns its root and
  /// sets `output` to the node whose value the network predicts. With `handle_math`, as on a
  /// network handle, the loss takes the library's own exp and log and x * x for squares, and
  /// its gradient is that of the mean over the rows. If an allocation fails, nothing made here
  /// survives and the two nodes' links are as they were.
  Nodes* (*make)(Nodes& logits, Nodes& target, Nodes*& output, bool handle_math);
};

/// The loss of `code`, or null for a code no loss has.
const Loss* loss_of(int code) noexcept;

}  // namespace oscnet
