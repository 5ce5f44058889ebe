/*
 * Maps each loss code to a builder that puts that loss over the output layer's sums. Squared error
 * predicts the sums themselves; softmax cross-entropy stacks Softmax under CrossEntropy and
 * predicts the probabilities. A compile-time check keeps each code equal to its index, so loss_of
 * indexes the table directly.
 */
#include "network/loss_table.h"

#include <iterator>
#include <memory>

#include "network/builders.h"
#include "nodes/cross_entropy.h"
#include "nodes/f_norm.h"
#include "nodes/softmax.h"
#include "oscnet.h"

namespace oscnet {
namespace {

Nodes* squared_error(Nodes& logits, Nodes& target, Nodes*& output, bool handle_math) {
  auto* const loss = static_cast<F_Norm*>(build_loss(&logits, &target));
  loss->portable_math = handle_math;
  loss->mean_gradient = handle_math;
  output = &logits;
  return loss;
}

Nodes* softmax_cross_entropy(Nodes& logits, Nodes& target, Nodes*& output, bool handle_math) {
  // Saved so that, if either node cannot be made, both operands' consumer links are put back as
  // they were.
  Nodes* const logits_consumer = logits.consumer;
  Nodes* const target_consumer = target.consumer;
  try {
    auto probabilities = std::make_unique<Softmax>(logits);
    // If this allocation throws, the unique_ptr frees the Softmax on the way out.
    auto* loss = new CrossEntropy(*probabilities, target);
    probabilities->portable_math = handle_math;
    loss->portable_math = handle_math;
    output = probabilities.release();
    return loss;
  } catch (...) {
    logits.consumer = logits_consumer;
    target.consumer = target_consumer;
    throw;
  }
}

// By code, from 0 without gaps.
constexpr Loss kLosses[] = {
    {OSCNET_LOSS_SQUARED_ERROR, "squared_error", 1, squared_error},
    {OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY, "softmax", 2, softmax_cross_entropy},
};

constexpr bool codes_in_order() {
  for (int code = 0; code < static_cast<int>(std::size(kLosses)); ++code) {
    if (kLosses[code].code != code) return false;
  }
  return true;
}
static_assert(codes_in_order(), "losses are listed by code, from 0 without gaps");

}  // namespace

const Loss* loss_of(int code) noexcept {
  // With two losses, any code below 0 or from 2 on gives null.
  if (code < 0 || code >= static_cast<int>(std::size(kLosses))) return nullptr;
  return &kLosses[code];
}

}  // namespace oscnet
