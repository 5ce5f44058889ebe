#ifndef OSCNET_TRAINER_COMMAND_LINE_OPTION_VALUES_H
#define OSCNET_TRAINER_COMMAND_LINE_OPTION_VALUES_H

#include <charconv>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "trainer/input/input_error.h"

namespace trainer {

/// A whole number from `low` to `high`; throws InputError naming `option` otherwise.
template <typename Integer>
Integer parse_integer(std::string_view option, std::string_view text, Integer low, Integer high) {
  Integer value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
    throw InputError(std::string(option) + " must be a whole number from " + std::to_string(low) +
                     " to " + std::to_string(high) + ", not '" + std::string(text) + "'");
  }
  return value;
}

/// A finite number; throws InputError naming `option` otherwise.
double parse_real(std::string_view option, std::string_view text);

/// A fraction at least 0 and below 1; throws InputError naming `option` otherwise.
double parse_fraction(std::string_view option, std::string_view text);

/// "a,b,c" as its trimmed items; throws InputError for an empty item.
std::vector<std::string> parse_list(std::string_view option, std::string_view text);

/// The position of `text` among `choices`; throws InputError naming `option` and the choices
/// otherwise.
int parse_choice(std::string_view option, std::string_view text,
                 std::initializer_list<const char*> choices);

}  // namespace trainer

#endif
