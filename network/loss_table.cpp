#include "network/loss_table.h"

#include <iterator>
#include <memory>

#include "network/builders.h"
#include "nodes/cross_entropy.h"
#include "nodes/softmax.h"
#include "oscnet.h"

namespace oscnet {
namespace {

Nodes* squared_error(Nodes& logits, Nodes& target, Nodes*& output) {
  Nodes* const loss = build_loss(&logits, &target);
  output = &logits;
  return loss;
}

Nodes* softmax_cross_entropy(Nodes& logits, Nodes& target, Nodes*& output) {
  Nodes* const logits_consumer = logits.consumer;
  Nodes* const target_consumer = target.consumer;
  try {
    auto probabilities = std::make_unique<Softmax>(logits);
    auto* loss = new CrossEntropy(*probabilities, target);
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
  if (code < 0 || code >= static_cast<int>(std::size(kLosses))) return nullptr;
  return &kLosses[code];
}

}  // namespace oscnet
