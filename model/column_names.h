#pragma once

#include <array>
#include <string>
#include <vector>

#include "oscnet.h"

namespace oscnet {

/// The names a network records for the columns it was trained on, by kind
/// (OSCNET_NAMES_INPUTS, OSCNET_NAMES_TARGETS, OSCNET_NAMES_CLASSES): each list empty, or one
/// name per input (inputs) or per output (targets and classes). Names are bytes, UTF-8 by
/// custom, kept as given.
struct ColumnNames {
  static constexpr int kKinds = 3;
  std::array<std::vector<std::string>, kKinds> lists;
};

/// Whether `kind` is one of the kinds of names.
constexpr bool names_kind_known(int kind) {
  return kind >= 0 && kind < ColumnNames::kKinds;
}

/// Whether names of `kind` go one per input rather than one per output.
constexpr bool names_per_input(int kind) {
  return kind == OSCNET_NAMES_INPUTS;
}

/// The key that holds names of `kind` in a model file: "input_names", "target_names" or
/// "class_names".
const char* names_key(int kind);

}  // namespace oscnet
