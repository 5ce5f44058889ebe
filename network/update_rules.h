#pragma once

// The update rules the library knows, by code. A new rule is a file in network/rules/ and its
// entry in the list below; every pass, the state kept between calls, the memory estimate and the
// names hosts read follow from the list.

#include <cstddef>
#include <type_traits>

#include "network/rules/adagrad.h"
#include "network/rules/adam.h"
#include "network/rules/gradient_descent.h"
#include "network/rules/momentum.h"

namespace oscnet {

template <typename... Rules>
struct RuleList {
  static constexpr std::size_t kCount = sizeof...(Rules);
  /// State doubles per coefficient of all the rules together: what a network that has used
  /// every rule keeps.
  static constexpr int kSlots = (0 + ... + Rules::kSlots);
};

/// In the order of their codes, 0, 1, 2, ...
using UpdateRules = RuleList<GradientDescent, Adagrad, Adam, Momentum>;

/// Calls `body(Rule{})` for the rule of `code` in `list` and returns true, or returns false for a
/// code no rule there has.
template <typename Body, typename... Rules>
bool with_rule_in(int code, Body&& body, RuleList<Rules...> /*list*/) {
  return ((Rules::kCode == code ? (body(Rules{}), true) : false) || ...);
}

/// with_rule_in() over every rule the library knows.
template <typename Body>
bool with_rule(int code, Body&& body) {
  return with_rule_in(code, body, UpdateRules{});
}

/// The name of the rule of `code` ("gd", "adagrad", ...), or null for a code no rule has.
const char* update_rule_name(int code) noexcept;

}  // namespace oscnet
