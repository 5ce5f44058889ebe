#pragma once

#include "nodes/nodes.h"

namespace oscnet {

/// The loss of a softmax output: the mean over rows of -sum_j t_j log p_j, for target rows t of
/// any probabilities (one-hot for classes). The left operand is the Softmax node, the right one
/// the target. log p is taken through the log-softmax of the softmax's operand, so that outputs
/// of any finite size give no overflow and a probability that underflows to 0 no infinity.
class CrossEntropy : public Nodes {
 public:
  CrossEntropy(Nodes& softmax, Nodes& target) { link(softmax, target); }
  /// 1 x 1; terms whose target is 0 count as 0 whatever the probability.
  void compute() override;
  /// (p - t) / rows into the softmax: the gradient of the mean loss with respect to the output
  /// layer's sums, which the softmax passes on unchanged.
  void backprop() override;
  /// This gradient times (p - t) / rows into the softmax.
  bool chain_to_operands() override;

  /// The library's own exp and log, the same on every processor, instead of the runtime
  /// library's.
  bool portable_math = false;
};

}  // namespace oscnet
