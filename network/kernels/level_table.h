#pragma once

// A level's table, made from its lane type and tiling. Included by the level's translation unit
// alone, which is compiled for that level's instruction set.

#include "network/kernels/column_sums.h"
#include "network/kernels/dense_products.h"
#include "network/kernels/elementwise_functions.h"
#include "network/kernels/elementwise_map.h"
#include "network/kernels/lane_probe.h"
#include "network/kernels/rule_kernels.h"

namespace oscnet::kernels {
namespace {

template <class T>
constexpr KernelTable make_table(Level level, const char* name) {
  using V = typename T::V;
  KernelTable table{};
  table.level = level;
  table.name = name;
  table.width = lanes::width_of<V>;
  table.tile_rows = T::kTileRows;
  table.tile_columns = T::kColumns;
  table.panel_depth = T::kDepth;
  table.block_rows = T::kBlockRows;
  table.forward = &forward<T>;
  table.input_gradient = &input_gradient<T>;
  table.weight_gradient = &weight_gradient<T>;
  table.column_sums = &column_sums;
  table.scratch_doubles = &dense_scratch<T>;
  table.exp = &map_elements<V, lanes::Exp>;
  table.log = &map_elements<V, lanes::Log>;
  fill_rule_kernels<V>(table.rules, UpdateRules{});
  table.lane_probe = &lane_probe<V>;
  return table;
}

}  // namespace
}  // namespace oscnet::kernels
