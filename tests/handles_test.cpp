// Networks behind handles: seeded, independent of each other and of the default network.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/entry_points.h"
#include "api/handles.h"
#include "api/last_error.h"
#include "api/network_state.h"
#include "network/builders.h"

namespace oscnet {
namespace {

// The documented result of a refused training call, and the starting value of a loss not yet
// computed.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A handle freed at the end of the scope.
struct Handle {
  // The layer count is the length of units, with one activation code per hidden layer. The vectors
  // are taken by value, so their data stays alive through the call to create_network.
  Handle(int inputs, std::vector<int> units, std::vector<int> codes, int outputs, unsigned seed)
      : net(create_network(inputs, outputs, static_cast<int>(units.size()), units.data(),
                           codes.data(), seed)) {}
  // Copying is deleted, so each network is destroyed exactly once. A null net from a refused
  // create goes to destroy_network, which this file calls with null and expects to return.
  ~Handle() { destroy_network(net); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  oscnet_network* net;
};

// Sized by the count, and checked that the getter fills all of it.
std::vector<double> weights_of(const oscnet_network* net) {
  std::vector<double> values(handle_weights_count(net));
  EXPECT_EQ(get_handle_weights(net, values.data(), static_cast<int>(values.size())),
            static_cast<int>(values.size()));
  return values;
}

// Sizes are compared first, so memcmp never reads past the shorter vector. Comparing bits rather
// than using == lets a NaN match its own bits.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Rows of `width` values spread over [-1.5, 1.5], so that oscillator units see values inside
// and outside [-1, 1].
std::vector<double> rows_of(int rows, int width, unsigned seed) {
  // A fixed seed gives the same rows on each call, which is what lets two networks be fed
  // identical data.
  std::mt19937 engine(seed);
  std::uniform_real_distribution<double> spread(-1.5, 1.5);
  std::vector<double> values(static_cast<std::size_t>(rows) * width);
  for (double& v : values) v = spread(engine);
  return values;
}

std::vector<double> predicted(oscnet_network* net, const std::vector<double>& input) {
  std::vector<double> output(network_output_size(net));
  EXPECT_EQ(predict_handle(net, input.data(), output.data()), OSCNET_OK);
  return output;
}

// Losses and predictions of a fixed sequence of calls on `net`.
std::vector<double> workload(oscnet_network* net, int calls) {
  // Seeds 11 and 12 are fixed, so any two networks of one shape get the same rows. Each call
  // trains 3 steps at rate 0.05 with optimizer code c % 2, switching between gradient descent and
  // Adagrad. It then records the loss followed by a prediction of the same row: with 6 calls and 2
  // outputs that makes 6 × (1 + 2) = 18 values.
  const int in = network_input_size(net), out = network_output_size(net);
  const std::vector<double> x = rows_of(calls, in, 11), y = rows_of(calls, out, 12);
  std::vector<double> seen;
  for (int c = 0; c < calls; ++c) {
    seen.push_back(train_handle(net, &x[c * in], &y[c * out], 3, 0.05, c % 2));
    for (double v : predicted(net, {x.begin() + c * in, x.begin() + (c + 1) * in})) {
      seen.push_back(v);
    }
  }
  return seen;
}

TEST(Handles, WorkedExampleThroughWeightsTrainingAndPrediction) {
  // 2 inputs, 2 rectifier units, 1 output, on weights whose sums are exact in any order.
  Handle h(2, {2}, {0}, 1, 7);
  ASSERT_NE(h.net, nullptr);
  EXPECT_EQ(network_input_size(h.net), 2);
  EXPECT_EQ(network_output_size(h.net), 1);
  // 9 = 2·2 weights + 2 biases for the hidden layer, plus 2·1 weights + 1 bias for the output.
  ASSERT_EQ(handle_weights_count(h.net), 9);
  // As the numbers below bear out, the values read as follows: unit one's input weights (1.0,
  // 0.5), unit two's (-2.0, 1.0), the hidden biases (0.25, 0.5), the output weights (2.0, 3.0) and
  // the output bias -0.5. Unit one gets 0.5 - 0.125 + 0.25 = 0.625.
  const std::vector<double> start = {1.0, 0.5, -2.0, 1.0, 0.25, 0.5, 2.0, 3.0, -0.5};
  ASSERT_EQ(set_handle_weights(h.net, start.data(), 9), 9);
  EXPECT_TRUE(same_bits(weights_of(h.net), start));

  const double x[2] = {0.5, -0.25}, target[1] = {0.25};
  // Hidden (0.625, -0.75) rectified to (0.625, 0); output 0.625 * 2 - 0.5.
  EXPECT_EQ(predicted(h.net, {0.5, -0.25})[0], 0.75);
  // The loss is the error 0.75 - 0.25 = 0.5 squared, measured at the weights before the step.
  EXPECT_EQ(train_handle(h.net, x, target, 1, 0.125, OSCNET_GRADIENT_DESCENT), 0.25);
  // Output slope 2 * 0.5 = 1: the output weights lose 0.125 * (0.625, 0), the output bias
  // 0.125; the first unit's weights 0.125 * 2 * (0.5, -0.25), its bias 0.125 * 2.
  const std::vector<double> after = {0.875, 0.5625, -2.0, 1.0, 0.0, 0.5, 1.921875, 3.0, -0.625};
  // Unit two was rectified to zero, so its weights, its bias and the second output weight stay
  // put.
  EXPECT_TRUE(same_bits(weights_of(h.net), after));
}

// The polar method, as the header gives it, worked here with the C library's log: the draws
// agree to a unit or two in the last place (the library takes its own log, the same everywhere).
TEST(Handles, WeightsAreTheSeedsPolarNormalDrawsColumnByColumn) {
  // 3 inputs, hidden layers of 4 and 5, 2 outputs, seed 2024; the draws below take the same engine
  // from the same seed.
  Handle h(3, {4, 5}, {1, 2}, 2, 2024);
  std::mt19937 engine(2024);
  const auto uniform = [&] {
    // 53 random bits, 27 from one draw and 26 from the next, scaled into [0, 1).
    const double high = engine() >> 5, low = engine() >> 6;
    return (high * 67108864.0 + low) / 9007199254740992.0;
  };
  std::vector<double> draws;
  while (draws.size() < weights_of(h.net).size()) {
    double x, y, s;
    // Points outside the unit disc, or at its centre where log(s)/s has no value, are rejected and
    // redrawn.
    do {
      x = 2.0 * uniform() - 1.0;
      y = 2.0 * uniform() - 1.0;
      s = x * x + y * y;
    } while (s >= 1.0 || s == 0.0);
    // Each accepted point gives two normal draws, scaled to a spread of 0.01. The loop may draw
    // one more than the weights need, and that one goes unused.
    const double factor = std::sqrt(-2.0 * std::log(s) / s) * 0.01;
    draws.push_back(x * factor);
    draws.push_back(y * factor);
  }
  const std::vector<double> weights = weights_of(h.net);
  for (std::size_t k = 0; k < weights.size(); ++k) {
    // A relative tolerance of a few units in the last place, where the logs may differ.
    EXPECT_NEAR(weights[k], draws[k], 4e-16 * std::abs(draws[k])) << k;
  }
}

TEST(Handles, ASeedRepeatsBitForBitAndAnotherSeedDiffers) {
  // Seed 5 twice must agree and seed 6 must not, for each listed code in the first layer with code
  // 3 in the second.
  for (int code : {0, 1, 2, 3, 9}) {
    Handle a(4, {6, 5}, {code, 3}, 2, 5), b(4, {6, 5}, {code, 3}, 2, 5),
        c(4, {6, 5}, {code, 3}, 2, 6);
    EXPECT_TRUE(same_bits(weights_of(a.net), weights_of(b.net)));
    EXPECT_FALSE(same_bits(weights_of(a.net), weights_of(c.net)));
    std::srand(1);  // the C library's generator plays no part
    const std::vector<double> first = workload(a.net, 6);
    std::srand(2);
    EXPECT_TRUE(same_bits(first, workload(b.net, 6))) << "code " << code;
    // After identical workloads the weights must also agree bit for bit, not just the losses and
    // outputs.
    EXPECT_TRUE(same_bits(weights_of(a.net), weights_of(b.net))) << "code " << code;
    EXPECT_FALSE(same_bits(first, workload(c.net, 6))) << "code " << code;
  }
}

TEST(Handles, OscillatorUnitsLeaveTheCLibrarysGeneratorAlone) {
  // Training and predicting with code 3 units must leave std::rand's state as srand(77) set it:
  // the next value is the one drawn with no workload in between.
  Handle h(3, {8}, {3}, 1, 1);
  std::srand(77);
  const int expected = std::rand();
  std::srand(77);
  workload(h.net, 4);
  EXPECT_EQ(std::rand(), expected);
}

// The loop below repeats workload's calls by hand for two networks in turn (seeds 11 and 12, 3
// steps, rate 0.05, optimizer c % 2), so it must change whenever workload does.
TEST(Handles, InterleavedNetworksGiveWhatEachGivesAlone) {
  Handle a(3, {8, 4}, {3, 1}, 2, 1), b(3, {8, 4}, {3, 1}, 2, 2);
  Handle a_alone(3, {8, 4}, {3, 1}, 2, 1), b_alone(3, {8, 4}, {3, 1}, 2, 2);
  const std::vector<double> a_expected = workload(a_alone.net, 8);
  const std::vector<double> b_expected = workload(b_alone.net, 8);
  std::vector<double> a_seen, b_seen;
  const std::vector<double> x = rows_of(8, 3, 11), y = rows_of(8, 2, 12);
  for (int c = 0; c < 8; ++c) {
    for (auto [net, seen] : {std::pair{a.net, &a_seen}, std::pair{b.net, &b_seen}}) {
      seen->push_back(train_handle(net, &x[c * 3], &y[c * 2], 3, 0.05, c % 2));
      for (double v : predicted(net, {x.begin() + c * 3, x.begin() + (c + 1) * 3})) {
        seen->push_back(v);
      }
    }
  }
  EXPECT_TRUE(same_bits(a_seen, a_expected));
  EXPECT_TRUE(same_bits(b_seen, b_expected));
}

TEST(Handles, AdagradsSumsPersistUntilReset) {
  const double x[3] = {0.3, -0.6, 0.9}, y[2] = {0.4, -0.2};
  Handle twice(3, {8}, {2}, 2, 3), once(3, {8}, {2}, 2, 3);
  // 5 steps and then 5 more must end where one call of 10 does. So Adagrad's sums carry over
  // between calls, and the loss a call returns is the one of its last step.
  train_handle(twice.net, x, y, 5, 0.05, OSCNET_ADAGRAD);
  const double second = train_handle(twice.net, x, y, 5, 0.05, OSCNET_ADAGRAD);
  EXPECT_EQ(second, train_handle(once.net, x, y, 10, 0.05, OSCNET_ADAGRAD));
  EXPECT_TRUE(same_bits(weights_of(twice.net), weights_of(once.net)));

  // After a reset a call moves the weights as a new network's first call would from them.
  Handle fresh(3, {8}, {2}, 2, 4);
  const std::vector<double> now = weights_of(twice.net);
  set_handle_weights(fresh.net, now.data(), static_cast<int>(now.size()));
  ASSERT_EQ(reset_handle_optimizer(twice.net), OSCNET_OK);
  EXPECT_EQ(train_handle(twice.net, x, y, 4, 0.05, OSCNET_ADAGRAD),
            train_handle(fresh.net, x, y, 4, 0.05, OSCNET_ADAGRAD));
  EXPECT_TRUE(same_bits(weights_of(twice.net), weights_of(fresh.net)));

  // Without the reset the sums differ, and so do the steps.
  train_handle(once.net, x, y, 4, 0.05, OSCNET_ADAGRAD);
  set_handle_weights(fresh.net, now.data(), static_cast<int>(now.size()));
  ASSERT_EQ(reset_handle_optimizer(fresh.net), OSCNET_OK);
  train_handle(fresh.net, x, y, 4, 0.05, OSCNET_ADAGRAD);
  EXPECT_FALSE(same_bits(weights_of(once.net), weights_of(fresh.net)));
}

// A call of k steps moves the weights through other code than k calls of one step do (only the
// last step of a call ever differs), on narrow layers and wide ones, with every activation.
TEST(Handles, OneCallOfSeveralStepsEndsAsOneStepPerCall) {
  for (const int width : {3, 40}) {
    for (const int optimizer : {OSCNET_GRADIENT_DESCENT, OSCNET_ADAGRAD}) {
      const std::vector<int> units{width, width + 1, width, width + 2}, codes{0, 1, 2, 3};
      Handle at_once(width, units, codes, 2, 5), stepwise(width, units, codes, 2, 5);
      const std::vector<double> x = rows_of(1, width, 13), y = rows_of(1, 2, 14);
      const double loss = train_handle(at_once.net, x.data(), y.data(), 6, 0.05, optimizer);
      double last = kNaN;
      for (int step = 0; step < 6; ++step) {
        last = train_handle(stepwise.net, x.data(), y.data(), 1, 0.05, optimizer);
      }
      // The loss a call returns is that of its last step, so one call of 6 steps and the sixth
      // single step report the same value.
      EXPECT_EQ(loss, last) << "width " << width << ", optimizer " << optimizer;
      EXPECT_TRUE(same_bits(weights_of(at_once.net), weights_of(stepwise.net)))
          << "width " << width << ", optimizer " << optimizer;
    }
  }
}

// Every activation, products below and above the size where Dot switches to Eigen's kernel, and
// counts below, at and beyond one block of rows.
TEST(Handles, RowsAtOnceEqualRowsOneByOne) {
  struct Shape {
    int inputs;
    std::vector<int> units;
    int outputs;
  };
  for (const Shape& shape : {Shape{3, {4}, 2}, Shape{20, {33}, 5}, Shape{9, {70, 12}, 1}}) {
    for (int code : {0, 1, 2, 3, 9}) {
      // One code for every hidden layer but the last.
      std::vector<int> codes(shape.units.size(), code);
      codes.back() = 3;  // an oscillator layer after the first, to check the order of draws
      for (int rows : {1, 7, 256, 300, 600}) {
        Handle batch(shape.inputs, shape.units, codes, shape.outputs, 21);
        Handle single(shape.inputs, shape.units, codes, shape.outputs, 21);
        // The row count doubles as the seed of the rows.
        const std::vector<double> x = rows_of(rows, shape.inputs, rows);
        std::vector<double> together(static_cast<std::size_t>(rows) * shape.outputs);
        std::vector<double> one_by_one;
        // Output rows come back one after another, the outputs of row r starting at r × outputs.
        ASSERT_EQ(predict_handle_rows(batch.net, x.data(), rows, together.data()), OSCNET_OK);
        for (int r = 0; r < rows; ++r) {
          const std::vector<double> row(x.begin() + r * shape.inputs,
                                        x.begin() + (r + 1) * shape.inputs);
          for (double v : predicted(single.net, row)) one_by_one.push_back(v);
        }
        ASSERT_TRUE(same_bits(together, one_by_one))
            << "code " << code << ", " << rows << " rows, " << shape.inputs << " inputs";
        // The single-row path carries on exactly as in the network that never took a block.
        EXPECT_TRUE(same_bits(workload(batch.net, 3), workload(single.net, 3)));
      }
    }
  }
}

TEST(Handles, NoRowsIsNothingToDo) {
  Handle h(2, {3}, {0}, 1, 1);
  // Zero rows touch neither pointer, so null for both is accepted.
  EXPECT_EQ(predict_handle_rows(h.net, nullptr, 0, nullptr), OSCNET_OK);
}

// The documented value and a message naming the function and what was wrong.
template <typename Result>
void expect_refused(Result result, Result documented, const std::string& words) {
  // NaN never equals itself, so a double result is checked as NaN against a NaN documented value.
  // The words need only be part of the message.
  if constexpr (std::is_same_v<Result, double>) {
    EXPECT_TRUE(std::isnan(result) && std::isnan(documented)) << words;
  } else {
    EXPECT_EQ(result, documented) << words;
  }
  EXPECT_NE(std::string(last_error()).find(words), std::string::npos)
      << "message: " << last_error() << ", expected: " << words;
}

TEST(Handles, HostileArgumentsAreRefusedWithAMessage) {
  const int units[2] = {3, 0}, codes[2] = {0, 0};
  const auto null_net = static_cast<oscnet_network*>(nullptr);
  expect_refused(create_network(0, 1, 1, units, codes, 0), null_net, "oscnet_create: input_size");
  expect_refused(create_network(2, -1, 1, units, codes, 0), null_net, "output_size");
  expect_refused(create_network(2, 1, 0, units, codes, 0), null_net, "layer_count must be");
  expect_refused(create_network(2, 1, 1, nullptr, codes, 0), null_net, "layer_units is NULL");
  expect_refused(create_network(2, 1, 1, units, nullptr, 0), null_net, "activation_codes is");
  // Refused on the second layer's 0 units.
  expect_refused(create_network(2, 1, 2, units, codes, 0), null_net, "layer_units[1] must be");
  const int huge[1] = {INT_MAX};
  // Sizes this large are refused with a message about memory.
  expect_refused(create_network(INT_MAX, INT_MAX, 1, huge, codes, 0), null_net, "memory");

  double row[4] = {0.1, 0.2, 0.3, 0.4}, out[4] = {1, 1, 1, 1};
  expect_refused(network_input_size(nullptr), -1, "oscnet_input_size: net is NULL");
  expect_refused(network_output_size(nullptr), -1, "oscnet_output_size: net is NULL");
  expect_refused(train_handle(nullptr, row, row, 1, 0.1, 0), kNaN, "oscnet_train: net is NULL");
  expect_refused(reset_handle_optimizer(nullptr), OSCNET_ERROR_ARGUMENT, "oscnet_reset_optimizer");
  expect_refused(predict_handle(nullptr, row, out), OSCNET_ERROR_ARGUMENT, "oscnet_predict: net");
  EXPECT_EQ(out[0], 1.0);  // the width of no network is unknown: nothing written
  expect_refused(predict_handle_rows(nullptr, row, 1, out), OSCNET_ERROR_ARGUMENT, "net is NULL");
  expect_refused(handle_weights_count(nullptr), -1, "oscnet_weights_count: net is NULL");
  expect_refused(get_handle_weights(nullptr, out, 1), -1, "oscnet_get_weights: net is NULL");
  expect_refused(set_handle_weights(nullptr, row, 1), -1, "oscnet_set_weights: net is NULL");
  // Destroying null is no refusal and returns.
  destroy_network(nullptr);

  Handle h(2, {3}, {0}, 2, 1);
  const std::vector<double> weights = weights_of(h.net);
  const double first = predicted(h.net, {0.1, 0.2})[0];
  // Refusals on a real network; each is checked at the end to have left its weights and
  // predictions as they were.
  expect_refused(train_handle(h.net, nullptr, row, 1, 0.1, 0), kNaN, "input_row is NULL");
  expect_refused(train_handle(h.net, row, nullptr, 1, 0.1, 0), kNaN, "target_row is NULL");
  expect_refused(train_handle(h.net, row, row, 0, 0.1, 0), kNaN,
                 "oscnet_train: iterations must be at least 1, got 0");
  // The message quotes the bad value, even the most negative int.
  expect_refused(train_handle(h.net, row, row, INT_MIN, 0.1, 0), kNaN, "got -2147483648");
  expect_refused(train_handle(h.net, row, row, 1, 0.1, 99), kNaN,
                 "oscnet_train: optimizer_code 99 is no rule's; the rules are 0 gd, 1 adagrad");
  expect_refused(train_handle(h.net, row, row, 1, 0.1, -1), kNaN, "optimizer_code -1");
  expect_refused(predict_handle(h.net, nullptr, out), OSCNET_ERROR_ARGUMENT, "input_row is NULL");
  // A refused predict on a network of known width writes NaN into its two outputs and nothing
  // beyond them.
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
  EXPECT_EQ(out[2], 1.0);
  expect_refused(predict_handle(h.net, row, nullptr), OSCNET_ERROR_ARGUMENT, "output_row is NULL");
  // Reset to non-NaN, so the next checks show whether anything was written.
  out[0] = out[1] = 1.0;
  expect_refused(predict_handle_rows(h.net, row, -1, out), OSCNET_ERROR_ARGUMENT,
                 "row_count must be at least 0, got -1");
  // A negative row count writes nothing.
  EXPECT_EQ(out[0], 1.0);
  expect_refused(predict_handle_rows(h.net, nullptr, 2, out), OSCNET_ERROR_ARGUMENT,
                 "input_rows is NULL");
  // Two rows of two outputs: all four slots get NaN.
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[3]));
  expect_refused(predict_handle_rows(h.net, row, 2, nullptr), OSCNET_ERROR_ARGUMENT,
                 "output_rows is NULL");
  if (sizeof(void*) == 4) {
    // On 32-bit targets, INT_MAX rows of this width cannot be addressed, and that is the refusal
    // given even with a null output.
    expect_refused(predict_handle_rows(h.net, row, INT_MAX, nullptr), OSCNET_ERROR_ARGUMENT,
                   "address space");
  }
  const int count = handle_weights_count(h.net);
  // One longer than the count, so a call asking for count + 1 values has room and is still
  // refused.
  std::vector<double> buffer(count + 1, 0.5);
  expect_refused(get_handle_weights(h.net, nullptr, count), -1, "out is NULL");
  expect_refused(get_handle_weights(h.net, buffer.data(), count + 1), -1,
                 "n must be the weights count");
  expect_refused(set_handle_weights(h.net, nullptr, count), -1, "in is NULL");
  expect_refused(set_handle_weights(h.net, buffer.data(), count - 1), -1, "got");
  expect_refused(set_handle_weights(h.net, buffer.data(), INT_MIN), -1, "got");

  // None of it moved the network.
  EXPECT_TRUE(same_bits(weights_of(h.net), weights));
  EXPECT_EQ(predicted(h.net, {0.1, 0.2})[0], first);
}

TEST(Handles, EverySuccessfulCallClearsTheMessage) {
  Handle h(2, {3}, {2}, 1, 4);
  const double row[2] = {0.3, -0.2}, target[1] = {0.5};
  double out[2] = {0, 0};
  std::vector<double> weights(handle_weights_count(h.net));
  const int n = static_cast<int>(weights.size());
  const std::vector<std::pair<const char*, std::function<void()>>> calls = {
      {"create and destroy",
       [] {
         const int units[1] = {2}, codes[1] = {0};
         oscnet_network* net = create_network(1, 1, 1, units, codes, 1);
         ASSERT_NE(net, nullptr);
         EXPECT_STREQ(last_error(), "");
         // create cleared the message itself; this refusal sets a new one, so destroy_network must
         // clear it too.
         network_input_size(nullptr);
         destroy_network(net);
       }},
      {"destroy NULL", [] { destroy_network(nullptr); }},
      {"input_size", [&] { EXPECT_EQ(network_input_size(h.net), 2); }},
      {"output_size", [&] { EXPECT_EQ(network_output_size(h.net), 1); }},
      {"train", [&] { EXPECT_FALSE(std::isnan(train_handle(h.net, row, target, 2, 0.1, 1))); }},
      {"reset_optimizer", [&] { EXPECT_EQ(reset_handle_optimizer(h.net), OSCNET_OK); }},
      {"predict", [&] { EXPECT_EQ(predict_handle(h.net, row, out), OSCNET_OK); }},
      {"predict_rows", [&] { EXPECT_EQ(predict_handle_rows(h.net, row, 1, out), OSCNET_OK); }},
      {"weights_count", [&] { EXPECT_EQ(handle_weights_count(h.net), n); }},
      {"get_weights", [&] { EXPECT_EQ(get_handle_weights(h.net, weights.data(), n), n); }},
      {"set_weights", [&] { EXPECT_EQ(set_handle_weights(h.net, weights.data(), n), n); }},
  };
  for (const auto& [name, call] : calls) {
    // Each call first gets a refusal's message in place, then must clear it by succeeding.
    ASSERT_EQ(network_input_size(nullptr), -1);
    ASSERT_STRNE(last_error(), "");
    call();
    EXPECT_STREQ(last_error(), "") << name;
  }
}

TEST(Handles, ADivergedTrainingLeavesNoMessage) {
  Handle h(1, {4}, {4}, 1, 2);  // linear units: nothing to saturate or switch off
  std::vector<double> weights(handle_weights_count(h.net), 1.0);
  ASSERT_EQ(set_handle_weights(h.net, weights.data(), static_cast<int>(weights.size())),
            static_cast<int>(weights.size()));
  const double x[1] = {1.0}, target[1] = {-1.0};
  ASSERT_EQ(network_input_size(nullptr), -1);
  double loss = 0.0;
  for (int round = 0; round < 50 && !std::isnan(loss); ++round) {
    // Rate 1e3 on weights of 1 grows the error until the loss turns NaN, within at most 50 rounds
    // of 20 steps.
    loss = train_handle(h.net, x, target, 20, 1e3, OSCNET_GRADIENT_DESCENT);
  }
  ASSERT_TRUE(std::isnan(loss));
  // A NaN loss from divergence is no refusal: the message left by the refusal before training has
  // been cleared, and nothing new has been set.
  EXPECT_STREQ(last_error(), "");
  // A refusal after it still says why.
  EXPECT_TRUE(std::isnan(train_handle(h.net, x, target, 0, 0.1, 0)));
  EXPECT_NE(std::string(last_error()).find("iterations"), std::string::npos);
}

TEST(Handles, MessagesArePerThread) {
  EXPECT_EQ(network_input_size(nullptr), -1);
  std::string other;
  // A new thread starts with an empty message despite the main thread's, and its own refusal does
  // not reach the main thread's message.
  std::thread([&] {
    other = last_error();
    train_handle(nullptr, nullptr, nullptr, 1, 0.1, 0);
  }).join();
  EXPECT_EQ(other, "");
  EXPECT_STREQ(last_error(), "oscnet_input_size: net is NULL");
}

}  // namespace
}  // namespace oscnet
