/*
 * Answers questions about a handle's hidden layers: how many there are, one layer's width and the
 * name of its activation. The count is the size of the network's layer_units(). Each index is
 * checked by known_layer against that count before it is used to index layer_units() or
 * layer_codes(). The activation's name comes from activation_of on the layer's code, with "none"
 * given for a code it does not know.
 */
#include "api/handle_layers.h"

#include "api/handles.h"
#include "api/last_error.h"
#include "network/activation_table.h"

namespace oscnet {
namespace {

constexpr const char* kNoActivationName = "none";

// Whether `layer` is one of the network's hidden layers; records the failure of `function` when
// not, or when there is no network.
bool known_layer(const oscnet_network* net, int layer, const char* function) {
  if (net == nullptr) {
    set_last_error("%s: net is NULL", function);
    return false;
  }
  // With three hidden layers the count is 3, and the valid layers run from 0 to 2. Layer 5 is
  // refused with "layer must be from 0 to 2, got 5".
  const auto count = static_cast<int>(net->network.layer_units().size());
  if (layer < 0 || layer >= count) {
    set_last_error("%s: layer must be from 0 to %d, got %d", function, count - 1, layer);
    return false;
  }
  return true;
}

}  // namespace

int handle_layer_count(const oscnet_network* net) noexcept {
  clear_last_error();
  if (net == nullptr) {
    set_last_error("oscnet_layer_count: net is NULL");
    return -1;
  }
  return static_cast<int>(net->network.layer_units().size());
}

int handle_layer_units(const oscnet_network* net, int layer) noexcept {
  clear_last_error();
  if (!known_layer(net, layer, "oscnet_layer_units")) return -1;
  return net->network.layer_units()[static_cast<std::size_t>(layer)];
}

const char* handle_layer_activation(const oscnet_network* net, int layer) noexcept {
  clear_last_error();
  if (!known_layer(net, layer, "oscnet_layer_activation")) return nullptr;
  const Activation* activation =
      activation_of(net->network.layer_codes()[static_cast<std::size_t>(layer)]);
  return activation != nullptr ? activation->name : kNoActivationName;
}

}  // namespace oscnet
