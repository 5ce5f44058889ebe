// Handles that train on the softmax with cross-entropy, and the rules that handles add: refusals,
// probabilities, the gradient a step follows, and state that persists and resets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/handles.h"
#include "api/last_error.h"
#include "api/names.h"

namespace oscnet {
namespace {

struct Handle {
  Handle(int inputs, std::vector<int> units, std::vector<int> codes, int outputs, unsigned seed)
      : net(create_network(inputs, outputs, static_cast<int>(units.size()), units.data(),
                           codes.data(), seed)) {}
  ~Handle() { destroy_network(net); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  oscnet_network* net;
};

std::vector<double> weights_of(const oscnet_network* net) {
  std::vector<double> values(handle_weights_count(net));
  get_handle_weights(net, values.data(), static_cast<int>(values.size()));
  return values;
}

void set_weights(oscnet_network* net, const std::vector<double>& values) {
  ASSERT_EQ(set_handle_weights(net, values.data(), static_cast<int>(values.size())),
            static_cast<int>(values.size()));
}

std::vector<double> outputs_of(oscnet_network* net, const std::vector<double>& x) {
  std::vector<double> out(network_output_size(net));
  EXPECT_EQ(predict_handle(net, x.data(), out.data()), OSCNET_OK);
  return out;
}

// Weights of both signs, large enough for the units to work away from zero.
std::vector<double> spread_weights(int count) {
  std::vector<double> w(count);
  for (int k = 0; k < count; ++k) w[k] = 0.6 * std::sin(1.7 * k + 0.3);
  return w;
}

TEST(HandleLosses, RefusedForNoHandleAnUnknownCodeOrASingleOutput) {
  Handle one(2, {3}, {2}, 1, 1);
  EXPECT_EQ(set_handle_loss(nullptr, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), OSCNET_ERROR_ARGUMENT);
  EXPECT_NE(std::string(last_error()).find("oscnet_set_loss: net is NULL"), std::string::npos);
  EXPECT_EQ(set_handle_loss(one.net, 2), OSCNET_ERROR_ARGUMENT);
  EXPECT_NE(std::string(last_error()).find("loss 2 is no loss's"), std::string::npos);
  EXPECT_EQ(set_handle_loss(one.net, -1), OSCNET_ERROR_ARGUMENT);
  EXPECT_EQ(set_handle_loss(one.net, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), OSCNET_ERROR_ARGUMENT);
  EXPECT_NE(std::string(last_error()).find("needs at least 2 outputs"), std::string::npos);
  EXPECT_EQ(handle_loss(one.net), OSCNET_LOSS_SQUARED_ERROR);
  EXPECT_EQ(handle_loss(nullptr), OSCNET_ERROR_ARGUMENT);
  // Squared error again is fine, and changes nothing.
  EXPECT_EQ(set_handle_loss(one.net, OSCNET_LOSS_SQUARED_ERROR), OSCNET_OK);
  EXPECT_STREQ(last_error(), "");
}

TEST(HandleLosses, SoftmaxOutputsAreProbabilitiesOfTheSquaredErrorNetworksOutputs) {
  Handle plain(3, {5, 4}, {2, 0}, 3, 9), soft(3, {5, 4}, {2, 0}, 3, 9);
  set_weights(plain.net, spread_weights(handle_weights_count(plain.net)));
  set_weights(soft.net, spread_weights(handle_weights_count(soft.net)));
  ASSERT_EQ(set_handle_loss(soft.net, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), OSCNET_OK);
  EXPECT_EQ(handle_loss(soft.net), OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY);
  const std::vector<double> x = {0.4, -0.9, 0.2};
  const std::vector<double> z = outputs_of(plain.net, x), p = outputs_of(soft.net, x);
  double total = 0.0;
  for (double zk : z) total += std::exp(zk);
  double sum = 0.0;
  for (std::size_t k = 0; k < p.size(); ++k) {
    EXPECT_NEAR(p[k], std::exp(z[k]) / total, 1e-15);
    sum += p[k];
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
  // A block gives each row what it gives alone.
  const std::vector<double> rows = {0.4, -0.9, 0.2, 1.5, 0.0, -3.0};
  std::vector<double> block(6);
  ASSERT_EQ(predict_handle_rows(soft.net, rows.data(), 2, block.data()), OSCNET_OK);
  const std::vector<double> second = outputs_of(soft.net, {1.5, 0.0, -3.0});
  EXPECT_EQ(std::memcmp(block.data(), p.data(), 3 * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(block.data() + 3, second.data(), 3 * sizeof(double)), 0);
  // Back to the squared error: the plain outputs again.
  ASSERT_EQ(set_handle_loss(soft.net, OSCNET_LOSS_SQUARED_ERROR), OSCNET_OK);
  EXPECT_EQ(outputs_of(soft.net, x), z);
}

// The loss at the current weights: one step at learning rate 0 measures it and moves nothing.
double loss_at(oscnet_network* net, const std::vector<double>& x, const std::vector<double>& t) {
  return train_handle(net, x.data(), t.data(), 1, 0.0, OSCNET_GRADIENT_DESCENT);
}

TEST(HandleLosses, AStepFollowsTheCrossEntropysGradientAsDifferencesFindIt) {
  // Every smooth activation: the oscillator's output is a draw, which no difference can follow.
  for (const int code : {0, 1, 2, -1}) {
    Handle h(3, {4}, {code}, 3, 5);
    ASSERT_EQ(set_handle_loss(h.net, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), OSCNET_OK);
    std::vector<double> w = spread_weights(handle_weights_count(h.net));
    set_weights(h.net, w);
    const std::vector<double> x = {0.3, -0.7, 0.9}, t = {0.0, 1.0, 0.0};
    const double loss = loss_at(h.net, x, t);
    // -log p_1 from the outputs the network predicts.
    EXPECT_NEAR(loss, -std::log(outputs_of(h.net, x)[1]), 1e-14);
    std::vector<double> numeric(w.size());
    for (std::size_t k = 0; k < w.size(); ++k) {
      std::vector<double> moved = w;
      moved[k] = w[k] + 1e-6;
      set_weights(h.net, moved);
      const double up = loss_at(h.net, x, t);
      moved[k] = w[k] - 1e-6;
      set_weights(h.net, moved);
      numeric[k] = (up - loss_at(h.net, x, t)) / 2e-6;
    }
    set_weights(h.net, w);
    const double rate = 1e-3;
    train_handle(h.net, x.data(), t.data(), 1, rate, OSCNET_GRADIENT_DESCENT);
    const std::vector<double> after = weights_of(h.net);
    for (std::size_t k = 0; k < w.size(); ++k) {
      EXPECT_NEAR((w[k] - after[k]) / rate, numeric[k], 1e-7) << "activation " << code << ", " << k;
    }
  }
}

TEST(HandleLosses, LearnsClassesAndKeepsTheLossFinite) {
  Handle h(2, {8}, {2}, 2, 3);
  ASSERT_EQ(set_handle_loss(h.net, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), OSCNET_OK);
  const double points[4][2] = {{0.5, 0.2}, {0.8, -0.3}, {-0.5, 0.1}, {-0.7, -0.6}};
  const double labels[4][2] = {{1, 0}, {1, 0}, {0, 1}, {0, 1}};
  double first = 0.0, last = 0.0;
  for (int epoch = 0; epoch < 300; ++epoch) {
    double total = 0.0;
    for (int r = 0; r < 4; ++r) {
      total += train_handle(h.net, points[r], labels[r], 1, 0.01, OSCNET_ADAM);
    }
    if (epoch == 0) first = total;
    last = total;
  }
  EXPECT_LT(last, 0.2 * first);
  for (int r = 0; r < 4; ++r) {
    const std::vector<double> p = outputs_of(h.net, {points[r][0], points[r][1]});
    EXPECT_GT(labels[r][0] == 1 ? p[0] : p[1], 0.5) << "row " << r;
  }
}

// Each rule's state persists until reset and survives set_weights; switching keeps them apart.
TEST(HandleRules, StatesPersistAcrossCallsAndSetWeightsAndResetRestartsThem) {
  for (const int rule : {OSCNET_ADAGRAD, OSCNET_ADAM, OSCNET_MOMENTUM}) {
    Handle a(2, {3}, {2}, 1, 4), b(2, {3}, {2}, 1, 4);
    const double x[2] = {0.3, -0.8}, t[1] = {0.5};
    // Two calls of three steps are one call of six.
    train_handle(a.net, x, t, 3, 0.05, rule);
    train_handle(a.net, x, t, 3, 0.05, rule);
    train_handle(b.net, x, t, 6, 0.05, rule);
    EXPECT_EQ(weights_of(a.net), weights_of(b.net)) << update_rule_name(rule);
    // set_weights keeps the state, reset drops it: from equal weights, a net whose state was
    // reset steps as a fresh one does, the other does not.
    Handle fresh(2, {3}, {2}, 1, 4);
    const std::vector<double> w = weights_of(a.net);
    set_weights(fresh.net, w);
    set_weights(b.net, w);
    ASSERT_EQ(reset_handle_optimizer(a.net), OSCNET_OK);
    for (oscnet_network* net : {a.net, b.net, fresh.net}) train_handle(net, x, t, 1, 0.05, rule);
    EXPECT_EQ(weights_of(a.net), weights_of(fresh.net)) << update_rule_name(rule);
    EXPECT_NE(weights_of(b.net), weights_of(fresh.net)) << update_rule_name(rule);
  }
}

TEST(HandleRules, SwitchingRulesKeepsEachRulesState) {
  Handle mixed(2, {3}, {0}, 1, 6), adam_only(2, {3}, {0}, 1, 6);
  const double x[2] = {0.6, 0.1}, t[1] = {-0.4};
  // Adam, momentum, Adam: Adam's second step is its second, with its own means.
  train_handle(mixed.net, x, t, 1, 0.05, OSCNET_ADAM);
  const std::vector<double> after_adam = weights_of(mixed.net);
  train_handle(mixed.net, x, t, 1, 0.05, OSCNET_MOMENTUM);
  const std::vector<double> before = weights_of(mixed.net);
  train_handle(mixed.net, x, t, 1, 0.05, OSCNET_ADAM);
  // The same Adam step taken by a network whose Adam state is the same: one Adam step from the
  // start, then its weights set to where momentum left the other.
  train_handle(adam_only.net, x, t, 1, 0.05, OSCNET_ADAM);
  EXPECT_EQ(weights_of(adam_only.net), after_adam);
  set_weights(adam_only.net, before);
  train_handle(adam_only.net, x, t, 1, 0.05, OSCNET_ADAM);
  EXPECT_EQ(weights_of(adam_only.net), weights_of(mixed.net));
}

TEST(Names, EveryCodeFromZeroUntilNullAndNullBelowZero) {
  const char* const activations[] = {"relu", "sigmoid", "tanh", "lee"};
  for (int code = 0; code < 4; ++code) EXPECT_STREQ(activation_name(code), activations[code]);
  EXPECT_EQ(activation_name(4), nullptr);
  EXPECT_EQ(activation_name(-1), nullptr);
  const char* const rules[] = {"gd", "adagrad", "adam", "momentum"};
  for (int code = 0; code < 4; ++code) EXPECT_STREQ(optimizer_name(code), rules[code]);
  EXPECT_EQ(optimizer_name(4), nullptr);
  EXPECT_EQ(optimizer_name(-1), nullptr);
  EXPECT_STREQ(loss_name(OSCNET_LOSS_SQUARED_ERROR), "squared_error");
  EXPECT_STREQ(loss_name(OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), "softmax");
  EXPECT_EQ(loss_name(2), nullptr);
  EXPECT_EQ(loss_name(-1), nullptr);
}

}  // namespace
}  // namespace oscnet
