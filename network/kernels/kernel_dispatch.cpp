/*
 * Detects once which instruction-set levels the processor can run, picks one table from them and
 * the OSCNET_CPU variable, and caches both in atomics. available_levels feeds table_for and
 * kernels(). parse_level and widest_level back choose_level. scratch_doubles sizes scratch over
 * every built table.
 */
#include "network/kernels/kernel_dispatch.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "network/kernels/cpu_levels.h"
#include "network/kernels/level_tables.h"

namespace oscnet::kernels {
namespace {

// Example: avx512 (2) gives 4.
constexpr unsigned bit(Level level) {
  return 1u << static_cast<int>(level);
}

// Both are found the same way by every thread that races to the first call, so a plain atomic
// store is enough: no lock, which MinGW's default thread model would not have anyway.
std::atomic<unsigned> g_available{0};
std::atomic<const KernelTable*> g_chosen{nullptr};

// Levels not compiled for this family of processors fall to default and give null, whatever the
// processor reports.
const KernelTable* built_table(Level level) {
  switch (level) {
    case Level::baseline:
      return &baseline_table();
#if defined(OSCNET_KERNELS_X86)
    case Level::avx2:
      return &avx2_table();
    case Level::avx512:
      return &avx512_table();
#elif defined(OSCNET_KERNELS_NEON)
    case Level::neon:
      return &neon_table();
#endif
    default:
      return nullptr;
  }
}

// Indexed by Level's values, so the order must match the enum for level_name and parse_level.
constexpr const char* kNames[kLevelCount] = {"baseline", "avx2", "avx512", "neon"};

}  // namespace

unsigned available_levels() {
  unsigned levels = g_available.load(std::memory_order_acquire);
  // Zero marks "not yet detected"; racing first callers each detect and store the same mask.
  if (levels == 0) {
    levels = detect_levels();
    g_available.store(levels, std::memory_order_release);
  }
  return levels;
}

const KernelTable* table_for(Level level) {
  if ((available_levels() & bit(level)) == 0) return nullptr;
  return built_table(level);
}

const char* level_name(Level level) {
  const int index = static_cast<int>(level);
  return index >= 0 && index < kLevelCount ? kNames[index] : "unknown";
}

bool parse_level(const char* text, Level& level) {
  if (text == nullptr) return false;
  for (int i = 0; i < kLevelCount; ++i) {
    if (std::strcmp(text, kNames[i]) == 0) {
      level = static_cast<Level>(i);
      return true;
    }
  }
  return false;
}

Level widest_level(unsigned available) {
  // Scans from the widest bit down and stops before bit 0: available 0b011 gives avx2, and a mask
  // holding only bit 0, or nothing, ends at baseline.
  for (int i = kLevelCount - 1; i > 0; --i) {
    if ((available & (1u << i)) != 0) return static_cast<Level>(i);
  }
  return Level::baseline;
}

Level choose_level(const char* forced, unsigned available) {
  Level level = Level::baseline;
  // Example: avx512 named on a processor with mask 0b011 fails the bit test and falls to
  // widest_level, giving avx2.
  if (parse_level(forced, level) && (available & bit(level)) != 0) return level;
  return widest_level(available);
}

const KernelTable& kernels() {
  const KernelTable* table = g_chosen.load(std::memory_order_acquire);
  if (table == nullptr) {
    // OSCNET_CPU is read only until a table is stored, so later changes to it are not seen.
    table = built_table(choose_level(std::getenv("OSCNET_CPU"), available_levels()));
    g_chosen.store(table, std::memory_order_release);
  }
  return *table;
}

// Takes the largest need over every built table, not only the chosen or available ones, so one
// buffer of this size fits whichever table runs.
std::size_t scratch_doubles(Index r, Index n, Index u) {
  std::size_t most = 0;
  for (int i = 0; i < kLevelCount; ++i) {
    const KernelTable* table = built_table(static_cast<Level>(i));
    if (table == nullptr) continue;
    const std::size_t need = table->scratch_doubles(r, n, u);
    if (need > most) most = need;
  }
  return most;
}

}  // namespace oscnet::kernels
