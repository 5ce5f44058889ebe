// Mini-batches on handles: the mean loss and its gradient, a batch of identical rows as one row,
// every rule and both losses, the fit's batch_size, and the refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "api/handles.h"
#include "api/last_error.h"

namespace oscnet {
namespace {

// Owns one network handle made by create_network with one hidden layer per entry of units, each
// with the matching activation code, and destroys it when it leaves scope; copying is deleted so
// that two owners never destroy the same handle.
struct Handle {
  Handle(int inputs, std::vector<int> units, std::vector<int> codes, int outputs, unsigned seed)
      : net(create_network(inputs, outputs, static_cast<int>(units.size()), units.data(),
                           codes.data(), seed)) {}
  ~Handle() { destroy_network(net); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  oscnet_network* net;
};

// Reads every weight of the handle in the order set_handle_weights takes them back, so the result
// can be written to a twin unchanged.
std::vector<double> weights_of(const oscnet_network* net) {
  std::vector<double> values(handle_weights_count(net));
  get_handle_weights(net, values.data(), static_cast<int>(values.size()));
  return values;
}

// Fails the test unless set_handle_weights reports taking every value given; as an ASSERT in a
// void helper it returns from the helper only, not from the test.
void set_weights(oscnet_network* net, const std::vector<double>& values) {
  ASSERT_EQ(set_handle_weights(net, values.data(), static_cast<int>(values.size())),
            static_cast<int>(values.size()));
}

// Equality of the bits, stricter than ==: a NaN matches a NaN in the same place, and 0.0 does not
// match -0.0.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Weights that are small multiples of 1/16: with inputs of that kind every product and sum of a
// rectifier network's first step is exact, so that rounding cannot hide or fake a difference.
std::vector<double> dyadic_weights(int count) {
  std::vector<double> w(count);
  // k=0 gives -4/16, k=1 gives 1/16 and k=2 gives -3/16, so every weight lies in [-1/4, 1/4].
  for (int k = 0; k < count; ++k) w[k] = ((k * 5) % 9 - 4) / 16.0;
  return w;
}

TEST(TrainRows, ABatchOfIdenticalRowsStepsAsOneOfThemDoes) {
  for (const int rule : {OSCNET_GRADIENT_DESCENT, OSCNET_ADAGRAD, OSCNET_ADAM, OSCNET_MOMENTUM}) {
    // Row counts 2, 4 and 8 are powers of two, so dividing a sum of equal terms by them adds no
    // rounding of its own.
    for (const int rows : {2, 4, 8}) {
      // Twin handles from the same seed and with the same weights, so any difference can only come
      // from batch against single row.
      Handle batch(3, {4}, {0}, 2, 1), single(3, {4}, {0}, 2, 1);
      const std::vector<double> w = dyadic_weights(handle_weights_count(batch.net));
      set_weights(batch.net, w);
      set_weights(single.net, w);
      const double x[3] = {0.5, -0.25, 1.0}, t[2] = {0.75, -0.5};
      std::vector<double> xs, ts;
      // The same row stacked rows times, so the batch's mean loss equals the single row's loss.
      for (int r = 0; r < rows; ++r) {
        xs.insert(xs.end(), x, x + 3);
        ts.insert(ts.end(), t, t + 2);
      }
      // The first step, on weights whose arithmetic is exact: bit for bit.
      EXPECT_EQ(train_handle_rows(batch.net, xs.data(), ts.data(), rows, 0.125, rule),
                train_handle(single.net, x, t, 1, 0.125, rule));
      EXPECT_TRUE(same_bits(weights_of(batch.net), weights_of(single.net)))
          << "rule " << rule << ", " << rows << " rows";
      // Later steps sum rows whose products round: to rounding.
      for (int step = 1; step < 4; ++step) {
        const double mean = train_handle_rows(batch.net, xs.data(), ts.data(), rows, 0.125, rule);
        const double one = train_handle(single.net, x, t, 1, 0.125, rule);
        // The tolerance is relative to the single row's loss.
        EXPECT_NEAR(mean, one, 1e-13 * one) << "rule " << rule << ", step " << step;
      }
      const std::vector<double> a = weights_of(batch.net), b = weights_of(single.net);
      // After four steps the weights agree to an absolute 1e-12.
      for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 1e-12) << k;
    }
  }
}

// The mean loss of the batch at the current weights: a gradient-descent step at rate 0 measures
// it and moves nothing.
double mean_loss(oscnet_network* net, const std::vector<double>& xs, const std::vector<double>& ts,
                 int rows) {
  return train_handle_rows(net, xs.data(), ts.data(), rows, 0.0, OSCNET_GRADIENT_DESCENT);
}

TEST(TrainRows, AStepFollowsTheGradientOfTheMeanLossForBothLosses) {
  for (const int loss : {OSCNET_LOSS_SQUARED_ERROR, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY}) {
    // Two hidden layers with tanh and logistic units and three outputs, enough for the softmax.
    Handle h(2, {5, 3}, {2, 1}, 3, 6);
    ASSERT_EQ(set_handle_loss(h.net, loss), OSCNET_OK);
    std::vector<double> w(handle_weights_count(h.net));
    // Weights of both signs, up to 0.7 in size.
    for (std::size_t k = 0; k < w.size(); ++k) w[k] = 0.7 * std::sin(0.9 * k + 0.2);
    set_weights(h.net, w);
    const int rows = 5;
    std::vector<double> xs, ts;
    for (int r = 0; r < rows; ++r) {
      // Row r has inputs (0.3r - 0.5, 0.2 - 0.1r²): row 0 is (-0.5, 0.2) and row 4 is (0.7, -1.4).
      xs.push_back(0.3 * r - 0.5);
      xs.push_back(0.2 - 0.1 * r * r);
      // A one-hot target of class r % 3: rows 0 and 3 share class 0, and every class appears.
      for (int j = 0; j < 3; ++j) ts.push_back(j == r % 3 ? 1.0 : 0.0);
    }
    std::vector<double> numeric(w.size());
    for (std::size_t k = 0; k < w.size(); ++k) {
      std::vector<double> moved = w;
      moved[k] = w[k] + 1e-6;
      set_weights(h.net, moved);
      const double up = mean_loss(h.net, xs, ts, rows);
      moved[k] = w[k] - 1e-6;
      set_weights(h.net, moved);
      // A central difference with step 1e-6; its error shrinks with the square of the step.
      numeric[k] = (up - mean_loss(h.net, xs, ts, rows)) / 2e-6;
    }
    // Probing left the last weight moved, so w is restored before the real step.
    set_weights(h.net, w);
    const double rate = 1e-3;
    train_handle_rows(h.net, xs.data(), ts.data(), rows, rate, OSCNET_GRADIENT_DESCENT);
    const std::vector<double> after = weights_of(h.net);
    for (std::size_t k = 0; k < w.size(); ++k) {
      // Under gradient descent a step moves each weight by rate times its gradient, so (w - after)
      // / rate recovers the gradient the step used.
      EXPECT_NEAR((w[k] - after[k]) / rate, numeric[k], 1e-7) << "loss " << loss << ", " << k;
    }
  }
}

TEST(TrainRows, OneRowIsATrainingStepAndSizesAlternateFreely) {
  // Activation code 3, the oscillator, on twin handles with equal seeds.
  Handle a(2, {6}, {3}, 1, 4), b(2, {6}, {3}, 1, 4);
  const double x[2] = {0.4, -0.6}, t[1] = {0.3};
  for (int step = 0; step < 3; ++step) {
    // A batch of one row returns the same loss as one training step does.
    EXPECT_EQ(train_handle_rows(a.net, x, t, 1, 0.05, OSCNET_ADAM),
              train_handle(b.net, x, t, 1, 0.05, OSCNET_ADAM));
  }
  // The weights also end bit for bit equal.
  EXPECT_TRUE(same_bits(weights_of(a.net), weights_of(b.net)));
  // Batches of several sizes in turn, more than are kept, on a network and on its twin: the same
  // again, and the single-row path goes on as before.
  std::vector<double> xs, ts;
  for (int r = 0; r < 9; ++r) {
    // Nine rows in all; each call below trains on the first rows of them.
    xs.push_back(0.1 * r);
    xs.push_back(-0.05 * r);
    ts.push_back(0.02 * r);
  }
  for (const int rows : {3, 5, 9, 2, 3, 7, 5}) {
    // The twins start equal and see the same rows, so every call must return the same loss.
    EXPECT_EQ(train_handle_rows(a.net, xs.data(), ts.data(), rows, 0.05, OSCNET_MOMENTUM),
              train_handle_rows(b.net, xs.data(), ts.data(), rows, 0.05, OSCNET_MOMENTUM));
  }
  // Two single-row steps with code 0, gradient descent, after the batches.
  EXPECT_EQ(train_handle(a.net, x, t, 2, 0.05, 0), train_handle(b.net, x, t, 2, 0.05, 0));
  EXPECT_TRUE(same_bits(weights_of(a.net), weights_of(b.net)));
}

TEST(TrainRows, RefusalsChangeNothing) {
  // One output, so ts holds a target for each of the two rows.
  Handle h(2, {3}, {2}, 1, 1);
  const std::vector<double> before = weights_of(h.net);
  const double xs[4] = {0.1, 0.2, 0.3, 0.4}, ts[2] = {0.5, 0.6};
  // Every refusal returns NaN and leaves a message in last_error naming its cause.
  EXPECT_TRUE(std::isnan(train_handle_rows(nullptr, xs, ts, 2, 0.1, 0)));
  EXPECT_NE(std::string(last_error()).find("oscnet_train_rows: net is NULL"), std::string::npos);
  EXPECT_TRUE(std::isnan(train_handle_rows(h.net, nullptr, ts, 2, 0.1, 0)));
  EXPECT_NE(std::string(last_error()).find("inputs is NULL"), std::string::npos);
  EXPECT_TRUE(std::isnan(train_handle_rows(h.net, xs, nullptr, 2, 0.1, 0)));
  EXPECT_TRUE(std::isnan(train_handle_rows(h.net, xs, ts, 0, 0.1, 0)));
  EXPECT_NE(std::string(last_error()).find("row_count must be at least 1, got 0"),
            std::string::npos);
  // Code 9 is none of the rules 0 to 3.
  EXPECT_TRUE(std::isnan(train_handle_rows(h.net, xs, ts, 2, 0.1, 9)));
  EXPECT_NE(std::string(last_error()).find("optimizer_code 9"), std::string::npos);
  // None of the refused calls moved a weight.
  EXPECT_TRUE(same_bits(weights_of(h.net), before));
}

TEST(TrainRows, AFitInBatchesRepeatsAndLearns) {
  std::vector<double> x, y;
  for (int r = 0; r < 203; ++r) {  // 203 = 6 batches of 32 and one of 11
    // Inputs lie in [-1, 1): r=1 gives v = -1 + 58/203, about -0.71; targets are sin(2v).
    const double v = -1.0 + 2.0 * ((r * 29) % 203) / 203.0;
    x.push_back(v);
    y.push_back(std::sin(2.0 * v));
  }
  std::vector<std::vector<double>> ends;
  // Two runs from the same seed, data and settings.
  for (int run = 0; run < 2; ++run) {
    Handle h(1, {10}, {2}, 1, 7);
    ASSERT_EQ(fit_handle(h.net, x.data(), y.data(), 203,
                         "epochs=400 batch_size=32 optimizer=adam learning_rate=0.01 "
                         "validation_fraction=0",
                         nullptr, nullptr),
              OSCNET_OK)
        << last_error();
    // Zero-initialised, then filled by handle_fit_report.
    oscnet_fit_report report{};
    ASSERT_EQ(handle_fit_report(h.net, &report), OSCNET_OK);
    // After 400 epochs the training loss must be below 0.01.
    EXPECT_LT(report.training_loss, 0.01);
    ends.push_back(weights_of(h.net));
  }
  // Both runs end on identical weights, so fitting in batches repeats exactly.
  EXPECT_TRUE(same_bits(ends[0], ends[1]));
}

}  // namespace
}  // namespace oscnet
