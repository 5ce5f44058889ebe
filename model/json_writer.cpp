/*
 * Writes doubles and strings as JSON text. append_double takes the shortest round-trip digits from
 * std::to_chars in scientific form, splits them into a sign, a bare digit string and an exponent,
 * and lays them out in positional or exponent form in fixed buffers. format_double wraps it to
 * return a new string. json_string quotes bytes, escaping only the quote, the backslash and
 * control bytes.
 */
#include "model/json_writer.h"

#include <charconv>
#include <cstdio>

namespace oscnet {

void append_double(std::string& out, double value) {
  // Shortest round trip in scientific form, e.g. "-1.25e-07", then laid out as Python does:
  // positional from 1e-4 up to 1e16, exponent form outside. Built in fixed buffers: a file
  // holds millions of these.
  char scientific[40];
  // The scientific form always holds an 'e', which the following search relies on to stop.
  const char* const end = std::to_chars(scientific, scientific + sizeof scientific, value,
                                        std::chars_format::scientific)
                              .ptr;
  const char* mark = scientific;
  while (*mark != 'e') ++mark;
  const bool negative = scientific[0] == '-';
  char digits[24];
  int count = 0;
  for (const char* c = scientific + (negative ? 1 : 0); c < mark; ++c) {
    if (*c != '.') digits[count++] = *c;
  }
  int exponent = 0;
  std::from_chars(mark + 1 + (mark[1] == '+' ? 1 : 0), end, exponent);

  char text[48];
  int length = 0;
  const auto put = [&](char c) { text[length++] = c; };
  if (negative) put('-');
  // Examples: "1e-03" has point -2 and becomes "0.001"; "2e+00" has one digit and point 1 and
  // becomes "2.0"; "1.25e-07" has an exponent below -4 and stays "1.25e-07".
  const int point = exponent + 1;  // digits before the decimal point
  if (exponent >= -4 && exponent < 16) {
    if (point <= 0) {
      put('0');
      put('.');
      for (int i = 0; i < -point; ++i) put('0');
      for (int i = 0; i < count; ++i) put(digits[i]);
    } else if (point < count) {
      for (int i = 0; i < count; ++i) {
        if (i == point) put('.');
        put(digits[i]);
      }
    } else {
      for (int i = 0; i < count; ++i) put(digits[i]);
      for (int i = count; i < point; ++i) put('0');
      put('.');
      put('0');
    }
  } else {
    put(digits[0]);
    if (count > 1) put('.');
    for (int i = 1; i < count; ++i) put(digits[i]);
    // %02d pads the exponent to two digits, giving "1e-05" and "1e+16".
    length +=
        std::snprintf(text + length, sizeof text - static_cast<std::size_t>(length), "e%c%02d",
                      exponent < 0 ? '-' : '+', exponent < 0 ? -exponent : exponent);
  }
  out.append(text, static_cast<std::size_t>(length));
}

std::string format_double(double value) {
  std::string out;
  append_double(out, value);
  return out;
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace oscnet
