/*
 * Writes a double as the shortest text that reads back exactly, laid out as Python writes floats.
 * std::to_chars gives the shortest scientific form. Its mantissa digits, without sign or point,
 * and its exponent are then pulled apart and laid out either positionally or with an exponent.
 */
#include "trainer/output/number_text.h"

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace trainer {

std::string format_double(double value) {
  // Shortest round trip in scientific form, e.g. "-1.25e-07", then laid out as Python does:
  // positional from 1e-4 up to 1e16, exponent form outside.
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
  const std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const bool negative = text.front() == '-';
  const auto mark = text.find('e');
  std::string digits;
  for (const char c : text.substr(negative ? 1 : 0, mark - (negative ? 1 : 0))) {
    if (c != '.') digits += c;
  }
  const int exponent = std::atoi(std::string(text.substr(mark + 1)).c_str());

  std::string out = negative ? "-" : "";
  const int point = exponent + 1;  // digits before the decimal point
  const int count = static_cast<int>(digits.size());
  if (exponent >= -4 && exponent < 16) {
    // The number is below 1, so zeros are padded after "0.". Example: 1.5e-04 has digits "15" and
    // point -3, giving "0.00015".
    if (point <= 0) {
      out += "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (point < count) {
      out += digits.substr(0, static_cast<std::size_t>(point)) + "." +
             digits.substr(static_cast<std::size_t>(point));
    } else {
      // All the digits come before the point, so zeros are added and ".0" marks a float. Example:
      // 2e+00 gives "2.0", and 1.2e+02 (digits "12", point 3) gives "120.0".
      out += digits + std::string(static_cast<std::size_t>(point - count), '0') + ".0";
    }
  } else {
    out += digits.substr(0, 1);
    if (count > 1) out += "." + digits.substr(1);
    char exponent_text[16];
    // The exponent has a sign and at least two digits, as in "1e-05" and "1e+16".
    std::snprintf(exponent_text, sizeof exponent_text, "e%c%02d", exponent < 0 ? '-' : '+',
                  std::abs(exponent));
    out += exponent_text;
  }
  return out;
}

}  // namespace trainer
