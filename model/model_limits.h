#pragma once

// The bounds of a model file: what oscnet_load reads and oscnet_save writes stays within them,
// so that a hostile file costs at most that much memory and time.

#include <cstdint>
#include <string>

namespace oscnet {

/// The largest model text read or written: room for about twelve million weights as they are
/// written (some 21 bytes each). The same default as oscnet-train's for weights files.
constexpr std::uint64_t kMaxModelBytes = std::uint64_t{256} << 20;

/// Nesting of JSON arrays and objects beyond any model file (which nests three deep), shallow
/// enough that hostile nesting cannot exhaust a thread's stack.
constexpr int kMaxJsonDepth = 256;

/// "256 MiB", "64 KiB", or "1000 bytes": a size as a message gives it.
std::string size_text(std::uint64_t bytes);

}  // namespace oscnet
