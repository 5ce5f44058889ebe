#pragma once

// The bounds of a model file: what oscnet_load reads and oscnet_save writes stays within them,
// so that a hostile file costs at most that much memory and time.

#include <cstdint>
#include <string>

namespace oscnet {

/// The largest model text read or written: room for about twelve million weights as they are
/// written (some 21 bytes each). The same default as oscnet-train's for weights files.
constexpr std::uint64_t kMaxModelBytes = std::uint64_t{256} << 20;

/// Nesting of JSON arrays and objects far beyond any model file (which nests three deep). The
/// reader runs on its host's threads, whose stacks may be small (musl gives 128 KiB): each level
/// takes about half a KiB of it, so hostile nesting is refused within some 32 KiB.
constexpr int kMaxJsonDepth = 64;

/// "256 MiB", "64 KiB", or "1000 bytes": a size as a message gives it.
std::string size_text(std::uint64_t bytes);

}  // namespace oscnet
