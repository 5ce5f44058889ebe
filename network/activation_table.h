#pragma once

// The activations the library knows, by code. A new activation is a unit in nodes/ and its line
// in the table; the builders, the layer pass and the names hosts read follow from the table.

#include <cstdint>

#include "nodes/nodes.h"

namespace oscnet {

/// How a unit put on a layer computes: how it draws its oscillator samples, if it has any, and
/// which exponential it takes.
struct UnitOptions {
  /// Each oscillator layer draws from a generator of its own seeded with
  /// std::seed_seq{*seed, layer_index}; null: from the C library's rand().
  const std::uint32_t* seed = nullptr;
  int layer_index = 0;
  /// The library's own exp, the same on every processor; false: the runtime library's.
  bool portable_math = false;
};

/// One activation: its code, its name, and how to put its unit on a layer's sum.
struct Activation {
  int code;
  const char* name;
  /// Links a new unit to `layer` and returns it; nothing is linked if making it throws.
  Nodes* (*make)(Nodes& layer, const UnitOptions& options);
};

/// The activation of `code`, or null for a code no activation has: a layer without one.
const Activation* activation_of(int code) noexcept;

/// Puts the activation of `code` on `layer` and returns the unit, or `layer` itself for a code
/// no activation has.
Nodes* with_activation(Nodes* layer, int code, const UnitOptions& options);

}  // namespace oscnet
