// Every update rule against values worked out independently, by numpy from the usual
// frameworks' definitions (update_rules_reference.py beside this file prints them).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "network/rule_states.h"
#include "network/update_rules.h"
#include "nodes/leaf_nodes.h"

namespace oscnet {
namespace {

constexpr double kRate = 0.01;
const std::vector<double> kStart = {0.5, -1.25, 3.0, 0.0};
const std::vector<std::vector<double>> kGradients = {
    {0.2, -0.4, 1e-3, 0.0}, {-0.1, 0.3, 2.0, -5.0}, {0.05, 0.05, -0.5, 1e-6}};

// Printed by update_rules_reference.py.
const std::map<std::string, std::vector<double>> kExpected = {
    {"gd", {0.4985, -1.2494999999999998, 2.98499, 0.04999999}},
    {"adagrad", {0.49228995706274575, -1.246995037191938, 2.9824258571776268, 0.00999999799998}},
    {"adam", {0.48393233904720767, -1.2390558574203054, 2.9785226650467838, 0.013193566130012973}},
    {"momentum", {0.49598, -1.24536, 2.9669729, 0.09499999}},
    {"switching",
     {0.49169402568315596, -1.2442746546880656, 2.987428058720882, 0.0026623754994883203}},
    {"after reset",
     {0.48169402618315593, -1.2342746549380657, 2.977428158719882, 0.0026623754994883203}},
};

std::vector<double> values_of(const Variable& P) {
  return {P.value.data(), P.value.data() + P.value.size()};
}

// One step of the rule of `code` on P with gradient g.
void step(RuleStates& states, int code, Variable& P, const std::vector<double>& g) {
  RuleStep* rule = states.prepare(code, {&P});
  ASSERT_NE(rule, nullptr);
  rule->begin(kRate);
  rule->move(0, P.value.data(), g.data(), P.value.size());
}

Variable parameter() {
  return Variable(Eigen::Map<const MatrixXd>(kStart.data(), 1, 4));
}

TEST(UpdateRules, ThreeStepsOfEachRuleGiveTheWorkedValues) {
  for (int code = 0; update_rule_name(code) != nullptr; ++code) {
    Variable P = parameter();
    RuleStates states;
    for (const std::vector<double>& g : kGradients) step(states, code, P, g);
    EXPECT_EQ(values_of(P), kExpected.at(update_rule_name(code))) << update_rule_name(code);
  }
}

TEST(UpdateRules, EachRuleKeepsItsOwnStateAndResetStartsThemAllAfresh) {
  Variable P = parameter();
  RuleStates states;
  step(states, OSCNET_ADAM, P, kGradients[0]);
  step(states, OSCNET_ADAGRAD, P, kGradients[1]);
  // Adam's second step: its means and its step count went on as if Adagrad had not run.
  step(states, OSCNET_ADAM, P, kGradients[2]);
  EXPECT_EQ(values_of(P), kExpected.at("switching"));
  states.reset();
  step(states, OSCNET_ADAM, P, kGradients[0]);  // its first step again: t = 1
  EXPECT_EQ(values_of(P), kExpected.at("after reset"));
}

TEST(UpdateRules, NamesByCodeFromZeroWithoutGaps) {
  EXPECT_STREQ(update_rule_name(OSCNET_GRADIENT_DESCENT), "gd");
  EXPECT_STREQ(update_rule_name(OSCNET_ADAGRAD), "adagrad");
  EXPECT_STREQ(update_rule_name(OSCNET_ADAM), "adam");
  EXPECT_STREQ(update_rule_name(OSCNET_MOMENTUM), "momentum");
  EXPECT_EQ(update_rule_name(4), nullptr);
  EXPECT_EQ(update_rule_name(-1), nullptr);
  Variable P = parameter();
  RuleStates states;
  EXPECT_EQ(states.prepare(4, {&P}), nullptr);
  EXPECT_EQ(states.prepare(-1, {&P}), nullptr);
}

// Adam's first step moves every coefficient by the learning rate against its gradient's sign,
// whatever the gradient's size, short only by lr eps / |g|: after bias correction m / sqrt(v) is
// g / |g|.
TEST(UpdateRules, AdamsFirstStepIsTheLearningRateAgainstTheSign) {
  Variable P(MatrixXd::Zero(1, 3));
  RuleStates states;
  step(states, OSCNET_ADAM, P, {1e-3, -7.0, 250.0});
  EXPECT_NEAR(P.value(0, 0), -kRate, 2 * kRate * 1e-8 / 1e-3);
  EXPECT_NEAR(P.value(0, 1), kRate, 2 * kRate * 1e-8 / 7.0);
  EXPECT_NEAR(P.value(0, 2), -kRate, 2 * kRate * 1e-8 / 250.0);
}

}  // namespace
}  // namespace oscnet
