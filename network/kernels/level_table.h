#pragma once

// A level's table, made from its lane type and tiling. Included by the level's translation unit
// alone, which is compiled for that level's instruction set.

#include "network/kernels/column_sums.h"
#include "network/kernels/dense_products.h"
#include "network/kernels/elementwise_functions.h"
#include "network/kernels/elementwise_map.h"
#include "network/kernels/lane_probe.h"
#include "network/kernels/rule_kernels.h"
#include "network/kernels/upper_state.h"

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
  table.forward = &LeavesUpperClean<&forward<T>>::call;
  table.input_gradient = &LeavesUpperClean<&input_gradient<T>>::call;
  table.weight_gradient = &LeavesUpperClean<&weight_gradient<T>>::call;
  table.column_sums = &LeavesUpperClean<&column_sums>::call;
  table.scratch_doubles = &LeavesUpperClean<&dense_scratch<T>>::call;
  table.exp = &LeavesUpperClean<&map_elements<V, lanes::Exp>>::call;
  table.log = &LeavesUpperClean<&map_elements<V, lanes::Log>>::call;
  fill_rule_kernels<V>(table.rules, UpdateRules{});
  table.lane_probe = &LeavesUpperClean<&lane_probe<V>>::call;
  return table;
}

}  // namespace
}  // namespace oscnet::kernels
