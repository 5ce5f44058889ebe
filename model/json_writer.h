#pragma once

#include <string>
#include <string_view>

namespace oscnet {

/// The shortest text that reads back as exactly `value`, written as Python writes floats:
/// "0.1", "2.0", "1e-05", "1e+16". `value` must be finite.
std::string format_double(double value);
/// The same text, appended to `out`.
void append_double(std::string& out, double value);

/// `text` as a JSON string literal, quotes included: quote and backslash escaped, control bytes
/// as \u00XX, every other byte as it is.
std::string json_string(std::string_view text);

}  // namespace oscnet
