#pragma once

#include <vector>

#include "model/column_names.h"
#include "oscnet.h"

namespace oscnet {

/// The activation code a model records for a layer without an activation ("none"): one that no
/// activation has.
constexpr int kNoActivation = -1;

/// Everything a model file holds: enough to make a network that predicts what the saved one
/// predicted, bit for bit.
struct SavedModel {
  int inputs = 0;
  int outputs = 0;
  std::vector<int> units;  ///< per hidden layer, from the input
  std::vector<int> codes;  ///< per hidden layer: an activation code, or one no activation has
  int loss = OSCNET_LOSS_SQUARED_ERROR;
  /// Every weight and bias in the order oscnet_get_weights gives them.
  std::vector<double> params;
  ColumnNames names;
};

}  // namespace oscnet
