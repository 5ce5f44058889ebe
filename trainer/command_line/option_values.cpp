/*
 * Parses option values: real numbers, fractions, comma-separated lists and named choices. Each
 * parser throws InputError naming the option on any bad value, so the message shows what was
 * typed.
 */
#include "trainer/command_line/option_values.h"

#include <cmath>

#include "trainer/command_line/trimmed.h"

namespace trainer {

double parse_real(std::string_view option, std::string_view text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text must be consumed and the number must be finite. "0.1x" fails the end check,
  // "inf" and "nan" fail isfinite, and a leading space or plus sign makes from_chars fail.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) {
    throw InputError(std::string(option) + " must be a number, not '" + std::string(text) + "'");
  }
  return value;
}

double parse_fraction(std::string_view option, std::string_view text) {
  const double fraction = parse_real(option, text);
  // The range is half-open: 0 is accepted and 1 is refused.
  if (!(fraction >= 0.0 && fraction < 1.0)) {
    throw InputError(std::string(option) + " must be at least 0 and below 1, not '" +
                     std::string(text) + "'");
  }
  return fraction;
}

std::vector<std::string> parse_list(std::string_view option, std::string_view text) {
  std::vector<std::string> items;
  for (;;) {
    const auto comma = text.find(',');
    const std::string_view item = trimmed(text.substr(0, comma));
    // ",a", "a,,b", a trailing comma and blank text all leave an empty trimmed item and are
    // refused alike.
    if (item.empty()) {
      throw InputError(std::string(option) + " takes a comma-separated list with no empty item");
    }
    items.emplace_back(item);
    if (comma == std::string_view::npos) return items;
    text = text.substr(comma + 1);
  }
}

int parse_choice(std::string_view option, std::string_view text,
                 std::initializer_list<const char*> choices) {
  int index = 0;
  std::string listed;
  for (const char* choice : choices) {
    if (text == choice) return index;
    // The list is built only for the error message: choices random and tail read "random or tail".
    listed += index == 0 ? "" : index + 1 == static_cast<int>(choices.size()) ? " or " : ", ";
    listed += choice;
    ++index;
  }
  throw InputError(std::string(option) + " takes " + listed + ", not '" + std::string(text) + "'");
}

}  // namespace trainer
