/*
 * Parses a text of name=value words into FitOptions over given defaults. Words are split on
 * whitespace, and each name is looked up in a table of readers, each of which checks and stores
 * one field; a set of seen names rejects repeats. Parsing works on a copy of the defaults, so the
 * caller's options change only when every word is valid. The first faulty word ends the parse with
 * a message.
 */
#include "fit/fit_options.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <functional>
#include <set>
#include <vector>

#include "network/update_rules.h"

namespace oscnet {
namespace {

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The pairs of `text`, split on spaces.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t k = 0;
  while (k < text.size()) {
    while (k < text.size() && is_space(text[k])) ++k;
    const std::size_t start = k;
    while (k < text.size() && !is_space(text[k])) ++k;
    // Trailing spaces leave an empty span, which is dropped rather than added as a word.
    if (k > start) words.push_back(text.substr(start, k - start));
  }
  return words;
}

template <typename Integer>
bool whole(std::string_view text, Integer low, Integer high, Integer& value) {
  // The parse must consume the whole text, so "12x" and "+5" fail; a value too large for Integer
  // fails with an error before the range check.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && value >= low && value <= high;
}

// Whatever the host's locale: the point is always the decimal separator.
bool real(std::string_view text, double& value) {
  // "inf" and "nan" parse but are refused by the finiteness check, and an overflowing value fails
  // with an error.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// One name's reader: true when the value fits, with `expected` saying what would.
struct Reader {
  const char* name;
  const char* expected;
  std::function<bool(std::string_view, FitOptions&)> read;
};

// Built afresh for each parse; this order is the order of names in the unknown-option message.
std::vector<Reader> readers() {
  return {
      {"epochs", "a whole number from 0 to 2147483647",
       [](std::string_view v, FitOptions& o) { return whole(v, 0, INT_MAX, o.epochs); }},
      {"learning_rate", "a finite number",
       [](std::string_view v, FitOptions& o) { return real(v, o.learning_rate); }},
      {"optimizer", "the name of an update rule",
       [](std::string_view v, FitOptions& o) {
         // Walks codes from 0 until update_rule_name yields null, storing the code of the first
         // matching name.
         for (int code = 0; const char* name = update_rule_name(code); ++code) {
           if (v == name) {
             o.optimizer = code;
             return true;
           }
         }
         return false;
       }},
      {"shuffle", "true, false, 1 or 0",
       [](std::string_view v, FitOptions& o) {
         // The comma expression stores the field and then returns true.
         if (v == "true" || v == "1") return o.shuffle = true, true;
         if (v == "false" || v == "0") return o.shuffle = false, true;
         return false;
       }},
      {"seed", "a whole number from 0 to 4294967295",
       [](std::string_view v, FitOptions& o) {
         // The template argument is spelled out so that the bounds and the field share one type.
         return whole<std::uint32_t>(v, 0, UINT32_MAX, o.seed);
       }},
      {"validation_fraction", "a number at least 0 and below 1",
       [](std::string_view v, FitOptions& o) {
         double f = 0.0;
         // Read into a local and stored only when it lies in [0, 1), so 1 itself is refused.
         if (!real(v, f) || !(f >= 0.0 && f < 1.0)) return false;
         o.validation_fraction = f;
         return true;
       }},
      {"validation_split", "random or tail",
       [](std::string_view v, FitOptions& o) {
         if (v == "random") return o.validation_split = ValidationSplit::random, true;
         if (v == "tail") return o.validation_split = ValidationSplit::tail, true;
         return false;
       }},
      {"patience", "a whole number from 0 to 2147483647",
       [](std::string_view v, FitOptions& o) { return whole(v, 0, INT_MAX, o.patience); }},
      {"scale", "minmax, standard or none",
       [](std::string_view v, FitOptions& o) {
         if (v == "minmax") return o.scale = ColumnScale::minmax, true;
         if (v == "standard") return o.scale = ColumnScale::standard, true;
         if (v == "none") return o.scale = ColumnScale::none, true;
         return false;
       }},
      {"iterations", "a whole number from 1 to 2147483647",
       [](std::string_view v, FitOptions& o) { return whole(v, 1, INT_MAX, o.iterations); }},
      {"batch_size", "a whole number from 1 to 2147483647",
       [](std::string_view v, FitOptions& o) { return whole(v, 1, INT_MAX, o.batch_size); }},
  };
}

// At most this much of a faulty pair is quoted, so that a message stays a line.
constexpr std::size_t kQuoted = 60;

std::string quoted(std::string_view text) {
  // Longer text is cut to 60 characters and marked with "..." inside the quotes.
  return "'" + std::string(text.substr(0, kQuoted)) + (text.size() > kQuoted ? "...'" : "'");
}

}  // namespace

bool parse_fit_options(std::string_view text, const FitOptions& defaults, FitOptions& options,
                       std::string& message) {
  FitOptions parsed = defaults;
  // The views point into text, which outlives the loop, so they can be kept in the set.
  std::set<std::string_view> seen;
  const std::vector<Reader> known = readers();
  for (const std::string_view word : words_of(text)) {
    // Splits at the first "=" only, so a value may itself contain "=", and "name=" passes an empty
    // value to the reader.
    const std::size_t equals = word.find('=');
    if (equals == std::string_view::npos) {
      message = "option " + quoted(word) + " is not name=value";
      return false;
    }
    const std::string_view name = word.substr(0, equals);
    const std::string_view value = word.substr(equals + 1);
    const Reader* reader = nullptr;
    for (const Reader& r : known) {
      // Names are matched exactly, so the case must agree.
      if (name == r.name) reader = &r;
    }
    if (reader == nullptr) {
      std::string names;
      for (const Reader& r : known) names += std::string(names.empty() ? "" : ", ") + r.name;
      message = "unknown option " + quoted(name) + "; the options are " + names;
      return false;
    }
    // Repeats are checked after the name is known, so a repeated unknown name is reported as
    // unknown.
    if (!seen.insert(name).second) {
      message = "option " + std::string(name) + " is given twice";
      return false;
    }
    if (!reader->read(value, parsed)) {
      message =
          "option " + std::string(name) + " must be " + reader->expected + ", not " + quoted(value);
      // Optimizer errors also list every rule name, walking codes the same way as its reader.
      if (name == "optimizer") {
        message += " (the rules are";
        for (int code = 0; const char* rule = update_rule_name(code); ++code) {
          message += std::string(code == 0 ? " " : ", ") + rule;
        }
        message += ")";
      }
      return false;
    }
  }
  // Copied out only after every word has passed, so a failed parse leaves options as it was, and
  // empty text yields the defaults.
  options = parsed;
  return true;
}

}  // namespace oscnet
