#include "network/activation_table.h"

#include <iterator>
#include <memory>
#include <random>

#include "nodes/activations.h"
#include "nodes/lee_osc.h"

namespace oscnet {
namespace {

template <typename Unit>
Nodes* make_unit(Nodes& layer, const UnitOptions& options) {
  auto* unit = new Unit(layer);
  unit->portable_math = options.portable_math;
  return unit;
}

// The source and the table are made before the unit, so that nothing is linked to `layer` if
// making them fails.
Nodes* make_oscillator(Nodes& layer, const UnitOptions& options) {
  std::unique_ptr<LeeDrawSource> source;
  if (options.seed != nullptr) {
    std::seed_seq seed{*options.seed, static_cast<std::uint32_t>(options.layer_index)};
    source = std::make_unique<LeeDrawSource>(seed);
  }
  if (options.portable_math) portable_lee_table();
  auto* unit = new Lee_Osc(layer);
  unit->draws = std::move(source);
  if (options.portable_math) unit->use_portable_math();
  return unit;
}

// By code, from 0 without gaps; the codes of the first four are the original interface's.
constexpr Activation kActivations[] = {
    {0, "relu", make_unit<ReLu>},
    {1, "sigmoid", make_unit<Sigmoid>},
    {2, "tanh", make_unit<Tanh>},
    {3, "lee", make_oscillator},
};

constexpr bool codes_in_order() {
  for (int code = 0; code < static_cast<int>(std::size(kActivations)); ++code) {
    if (kActivations[code].code != code) return false;
  }
  return true;
}
static_assert(codes_in_order(), "activations are listed by code, from 0 without gaps");

}  // namespace

const Activation* activation_of(int code) noexcept {
  if (code < 0 || code >= static_cast<int>(std::size(kActivations))) return nullptr;
  return &kActivations[code];
}

Nodes* with_activation(Nodes* layer, int code, const UnitOptions& options) {
  const Activation* activation = activation_of(code);
  return activation != nullptr ? activation->make(*layer, options) : layer;
}

}  // namespace oscnet
