/*
 * Finds a rule's run in the tuple by its code through with_rule, then makes its slots or zeroes
 * its state; reset() without a code zeroes every run's state.
 */
#include "network/rule_states.h"

namespace oscnet {

RuleStep* RuleStates::prepare(int code, const std::vector<Nodes*>& parameters) {
  // Stays null unless with_rule runs the lambda.
  RuleStep* found = nullptr;
  with_rule(code, [&](auto rule) {
    auto& run = std::get<RuleRun<decltype(rule)>>(runs_);
    run.state.make(parameters);
    found = &run;
  });
  return found;
}

void RuleStates::reset(int code) {
  with_rule(code, [&](auto rule) { std::get<RuleRun<decltype(rule)>>(runs_).state.reset(); });
}

void RuleStates::reset() {
  std::apply([](auto&... run) { (run.state.reset(), ...); }, runs_);
}

}  // namespace oscnet
