/*
 * Converts byte counts to and from the short forms used in options and messages. size_text picks
 * the largest binary unit that divides the count exactly. parse_size reads a count with an
 * optional K, M or G suffix and refuses anything outside 1 byte to 2^50 bytes.
 */
#include "trainer/input/input_limits.h"

#include <charconv>

#include "model/text_excerpt.h"
#include "trainer/input/input_error.h"

namespace trainer {
namespace {

constexpr std::uint64_t kLargestSize = std::uint64_t{1} << 50;

}  // namespace

std::string size_text(std::uint64_t bytes) {
  const std::pair<std::uint64_t, const char*> units[] = {
      {kGiB, " GiB"}, {kMiB, " MiB"}, {kKiB, " KiB"}};
  // Units are tried from largest to smallest, and a unit is used only for an exact multiple:
  // 3145728 gives "3 MiB", while 1536 gives "1536 bytes".
  for (const auto& [unit, name] : units) {
    if (bytes >= unit && bytes % unit == 0) return std::to_string(bytes / unit) + name;
  }
  return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
}

std::uint64_t parse_size(std::string_view option, std::string_view text) {
  std::uint64_t unit = 1;
  std::string_view digits = text;
  if (!digits.empty()) {
    switch (digits.back()) {
      case 'K':
      case 'k':
        unit = kKiB;
        break;
      case 'M':
      case 'm':
        unit = kMiB;
        break;
      case 'G':
      case 'g':
        unit = kGiB;
        break;
      default:
        break;
    }
    // A suffix is removed only when it was recognized, so any other trailing character stays in
    // the digits and fails the parse.
    if (unit != 1) digits.remove_suffix(1);
  }
  std::uint64_t count = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), count);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() ||
      count == 0 || count > kLargestSize / unit) {
    throw InputError(std::string(option) +
                     " must be a size in bytes from 1 to 2^50, with an optional K, M or G "
                     "(1024, 1024^2, 1024^3), as in 2G, not '" +
                     oscnet::excerpt(text) + "'");
  }
  return count * unit;
}

}  // namespace trainer
