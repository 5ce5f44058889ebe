#pragma once

#include <tuple>
#include <vector>

#include "network/rule_run.h"
#include "network/update_rules.h"

namespace oscnet {

/// Every rule's state for one network, kept from call to call: a rule's slots are made the
/// first time it is used, and each rule keeps its own when the network switches between them.
class RuleStates {
 public:
  /// The steps of the rule of `code`, its slots made for `parameters` if they were not; null for
  /// a code no rule has. May throw std::bad_alloc, leaving every state as it was.
  RuleStep* prepare(int code, const std::vector<Nodes*>& parameters);
  /// Every rule back to its state before its first use.
  void reset();
  /// The rule of `code` alone back to it; nothing for a code no rule has.
  void reset(int code);

 private:
  template <typename... Rules>
  static std::tuple<RuleRun<Rules>...> runs_of(RuleList<Rules...>);
  decltype(runs_of(UpdateRules{})) runs_;
};

}  // namespace oscnet
