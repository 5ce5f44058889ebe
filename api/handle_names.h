#pragma once

// What the exported name functions do, as C++ functions of the core: each checks its
// arguments, takes the network's lock, clears the thread's message and status on entry and
// records both whenever it fails. None throws.

#include "oscnet.h"

namespace oscnet {

int set_handle_names(oscnet_network* net, int kind, const char* const* names, int count) noexcept;
const char* handle_name(const oscnet_network* net, int kind, int index) noexcept;

}  // namespace oscnet
