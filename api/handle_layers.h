#pragma once

// What the exported layer functions do, as C++ functions of the core: each checks its arguments,
// clears the thread's message and status on entry and records both whenever it fails. A
// network's layers are fixed at creation, so no lock is taken. None throws.

#include "oscnet.h"

namespace oscnet {

int handle_layer_count(const oscnet_network* net) noexcept;
int handle_layer_units(const oscnet_network* net, int layer) noexcept;
const char* handle_layer_activation(const oscnet_network* net, int layer) noexcept;

}  // namespace oscnet
