/*
 * Formats a byte count with the largest binary unit that divides it exactly, or else as a plain
 * count of bytes.
 */
#include "model/model_limits.h"

#include <utility>

namespace oscnet {

std::string size_text(std::uint64_t bytes) {
  const std::pair<std::uint64_t, const char*> units[] = {
      {std::uint64_t{1} << 30, " GiB"}, {std::uint64_t{1} << 20, " MiB"}, {1024, " KiB"}};
  // Units are tried from largest to smallest: 3 << 20 gives "3 MiB", while 1536 is not a whole
  // number of KiB and gives "1536 bytes".
  for (const auto& [unit, name] : units) {
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + name;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

}  // namespace oscnet
