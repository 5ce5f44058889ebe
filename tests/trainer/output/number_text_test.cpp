// Numbers as predictions files write them: Python's float text, the shortest that reads back.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <regex>
#include <string>

#include "model/json_writer.h"

namespace trainer {
namespace {

double from_text(const std::string& text) {
  double value = 0.0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  EXPECT_TRUE(error == std::errc() && end == text.data() + text.size()) << text;
  return value;
}

std::uint64_t bits_of(double value) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Significant digits in a decimal text: no sign, point, exponent, or zeros at either end.
std::size_t significant_digits(const std::string& text) {
  std::string digits;
  for (const char c : text.substr(0, text.find('e'))) {
    if (c >= '0' && c <= '9') digits += c;
  }
  const auto first = digits.find_first_not_of('0');
  if (first == std::string::npos) return 0;
  return digits.find_last_not_of('0') - first + 1;
}

TEST(FormatDouble, WritesWhatPythonReprWrites) {
  // Expected texts from python3: repr(float).
  const std::pair<double, const char*> cases[] = {
      {0.1, "0.1"},
      {2.0, "2.0"},
      {-0.0, "-0.0"},
      {0.0, "0.0"},
      {-1.5, "-1.5"},
      {100.0, "100.0"},
      {12345.678, "12345.678"},
      {1e-05, "1e-05"},
      {1.5e-05, "1.5e-05"},
      {0.0001, "0.0001"},
      {0.00012345, "0.00012345"},
      {1e16, "1e+16"},
      {9999999999999998.0, "9999999999999998.0"},
      {1000000000000000.0, "1000000000000000.0"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {1e22, "1e+22"},
      {5e-324, "5e-324"},
      {2.2250738585072014e-308, "2.2250738585072014e-308"},
      {1.7976931348623157e+308, "1.7976931348623157e+308"},
      {1.0 / 3.0, "0.3333333333333333"},
      {0.1 + 0.2, "0.30000000000000004"},
      {-2.5e-07, "-2.5e-07"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(oscnet::format_double(value), text);
}

// Over random bit patterns: exact round trip, no shorter text would do, and Python's layout.
TEST(FormatDouble, RoundTripsShortestInPythonsLayout) {
  const std::regex positional(R"(-?(0|[1-9][0-9]*)\.(0|[0-9]*[1-9]))");
  const std::regex exponential(R"(-?[1-9](\.[0-9]*[1-9])?e[-+](0[1-9]|[1-9][0-9]{1,2}))");
  std::mt19937_64 random(20240611);
  int checked = 0;
  for (int i = 0; i < 40000; ++i) {
    std::uint64_t bits = random();
    // Half the draws land near the switch between the layouts, 1e-4 and 1e16.
    if (i % 2 == 1) {
      const std::uint64_t exponent = 1023 - 40 + random() % 100;
      bits = (bits & ~(std::uint64_t{0x7FF} << 52)) | (exponent << 52);
    }
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    if (!std::isfinite(value)) continue;
    ++checked;
    const std::string text = oscnet::format_double(value);
    ASSERT_EQ(bits_of(from_text(text)), bits) << text;
    const std::size_t digits = significant_digits(text);
    if (digits > 1) {
      char shorter[64];
      std::snprintf(shorter, sizeof shorter, "%.*e", static_cast<int>(digits) - 2, value);
      ASSERT_NE(bits_of(std::strtod(shorter, nullptr)), bits)
          << text << " is longer than " << shorter;
    }
    const double size = std::fabs(value);
    const bool expect_positional = size == 0.0 || (size >= 1e-4 && size < 1e16);
    ASSERT_TRUE(std::regex_match(text, expect_positional ? positional : exponential)) << text;
  }
  EXPECT_GT(checked, 39000);
}

}  // namespace
}  // namespace trainer
