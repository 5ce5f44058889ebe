#pragma once

// Which level's kernels run. The choice is made on the first call to kernels(), never at load:
// the widest level the processor can run, or the one that OSCNET_CPU names
// (baseline, avx2, avx512 or neon) when the processor can run it. A named level it cannot run
// gives the widest it can; a name that is none of these is ignored.

#include <cstddef>

#include "network/kernels/kernel_table.h"

namespace oscnet::kernels {

/// The table in use, chosen on the first call; safe from any thread.
const KernelTable& kernels();

/// One bit, 1 << Level, for each level built in that this processor can run (detected once).
unsigned available_levels();

/// A level's table, or null when it is not built in or the processor cannot run it.
const KernelTable* table_for(Level level);

/// "baseline", "avx2", "avx512" or "neon".
const char* level_name(Level level);

/// Reads a level's name as level_name writes it; false, and `level` untouched, for anything
/// else, null included.
bool parse_level(const char* text, Level& level);

/// The widest level among `available` (baseline when it holds none).
Level widest_level(unsigned available);

/// The level that kernels() takes, given the text of OSCNET_CPU (null when unset) and the
/// available levels.
Level choose_level(const char* forced, unsigned available);

/// Doubles of scratch that the products of every built-in level need for r rows, n inputs and
/// u units.
std::size_t scratch_doubles(Index r, Index n, Index u);

}  // namespace oscnet::kernels
