/*
 * Maps a rule code to its name through a fold over UpdateRules, and a static_assert keeps the
 * list's codes at 0, 1, 2, ... in order.
 */
#include "network/update_rules.h"

namespace oscnet {
namespace {

template <typename... Rules>
const char* name_in(int code, RuleList<Rules...> /*list*/) {
  // Null is returned for a code that no rule has.
  const char* name = nullptr;
  ((Rules::kCode == code ? (name = Rules::kName, true) : false) || ...);
  return name;
}

template <typename... Rules>
constexpr bool codes_in_order(RuleList<Rules...> /*list*/) {
  int expected = 0;
  return ((Rules::kCode == expected++) && ...);
}
static_assert(codes_in_order(UpdateRules{}), "rules are listed by code, from 0 without gaps");

}  // namespace

const char* update_rule_name(int code) noexcept {
  return name_in(code, UpdateRules{});
}

}  // namespace oscnet
