// oscnet_fit through the handle functions: what it learns and in which units, the callback and
// its refusals, early stopping, divergence, and repeating a fit bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "api/handles.h"
#include "api/last_error.h"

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

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// y = 1000 + 50 sin(3 x1) + 20 x2 on x1 in [-1, 1] and x2 in [0, 100]: far from the network's
// range, so that only scaling makes it learnable, and only folding makes the outputs right.
struct Rows {
  explicit Rows(int count) {
    for (int r = 0; r < count; ++r) {
      const double x1 = -1.0 + 2.0 * ((r * 37) % count) / count;
      const double x2 = 100.0 * ((r * 11) % count) / count;
      inputs.push_back(x1);
      inputs.push_back(x2);
      targets.push_back(1000.0 + 50.0 * std::sin(3.0 * x1) + 0.2 * x2);
    }
  }
  std::vector<double> inputs, targets;
  int count() const { return static_cast<int>(targets.size()); }
};

double rmse(oscnet_network* net, const Rows& rows) {
  std::vector<double> out(rows.targets.size());
  EXPECT_EQ(predict_handle_rows(net, rows.inputs.data(), rows.count(), out.data()), OSCNET_OK);
  double sum = 0.0;
  for (std::size_t r = 0; r < out.size(); ++r) sum += std::pow(out[r] - rows.targets[r], 2);
  return std::sqrt(sum / static_cast<double>(out.size()));
}

// Records every call of the progress callback, and stops when asked to.
struct Calls {
  struct Call {
    int epoch, rows;
    double loss, validation;
  };
  std::vector<Call> seen;
  int stop_at = -1;  // the number of calls after which to stop
  static int record(void* user, int epoch, int rows_done, double loss, double validation) {
    auto& calls = *static_cast<Calls*>(user);
    calls.seen.push_back({epoch, rows_done, loss, validation});
    return static_cast<int>(calls.seen.size()) == calls.stop_at ? 1 : 0;
  }
};

oscnet_fit_report report_of(const oscnet_network* net) {
  oscnet_fit_report report{};
  EXPECT_EQ(handle_fit_report(net, &report), OSCNET_OK);
  return report;
}

TEST(Fit, LearnsInTheDataUnitsAndReportsEveryEpoch) {
  const Rows rows(200);
  Handle h(2, {12}, {2}, 1, 3);
  const double untrained = rmse(h.net, rows);
  Calls calls;
  ASSERT_EQ(fit_handle(h.net, rows.inputs.data(), rows.targets.data(), rows.count(),
                       "epochs=300 learning_rate=0.01 optimizer=adam validation_fraction=0",
                       Calls::record, &calls),
            OSCNET_OK)
      << last_error();
  EXPECT_STREQ(last_error(), "");
  // Before, the outputs were near 0; after, the scaling folded in, near the targets' 1000, and
  // far closer to them than their mean is.
  double mean = 0.0, spread = 0.0;
  for (double t : rows.targets) mean += t / rows.count();
  for (double t : rows.targets) spread += (t - mean) * (t - mean) / rows.count();
  spread = std::sqrt(spread);
  EXPECT_GT(untrained, 900.0);
  EXPECT_LT(rmse(h.net, rows), 0.3 * spread);
  ASSERT_EQ(calls.seen.size(), 300u);
  for (int e = 0; e < 300; ++e) {
    EXPECT_EQ(calls.seen[e].epoch, e + 1);
    EXPECT_EQ(calls.seen[e].rows, 200);
    EXPECT_TRUE(std::isnan(calls.seen[e].validation));
  }
  // Losses in the data's units: the last epoch's mean squared error is that of the fit, in
  // squared target units, well below the first's.
  EXPECT_LT(calls.seen.back().loss, 0.1 * spread * spread);
  EXPECT_GT(calls.seen.front().loss, 3.0 * calls.seen.back().loss);
  const oscnet_fit_report report = report_of(h.net);
  EXPECT_EQ(report.epochs, 300);
  EXPECT_EQ(report.best_epoch, 0);
  EXPECT_EQ(report.stopped, OSCNET_FIT_COMPLETED);
  EXPECT_EQ(report.training_rows, 200);
  EXPECT_EQ(report.validation_rows, 0);
  EXPECT_EQ(report.training_loss, calls.seen.back().loss);
  EXPECT_TRUE(std::isnan(report.validation_loss));
}

TEST(Fit, TheSameSeedRepeatsAFitBitForBitAndAnotherChangesIt) {
  const Rows rows(60);
  std::vector<std::vector<double>> ends;
  for (const char* options : {"epochs=20 seed=4", "epochs=20 seed=4", "epochs=20 seed=5"}) {
    Handle h(2, {6, 3}, {3, 2}, 1, 9);  // an oscillator layer: its draws repeat too
    ASSERT_EQ(fit_handle(h.net, rows.inputs.data(), rows.targets.data(), rows.count(), options,
                         nullptr, nullptr),
              OSCNET_OK);
    ends.push_back(weights_of(h.net));
  }
  EXPECT_TRUE(same_bits(ends[0], ends[1]));
  EXPECT_FALSE(same_bits(ends[0], ends[2]));
}

TEST(Fit, KeepsTheBestValidationEpochAndStopsAfterThePatience) {
  const Rows rows(100);
  Handle h(2, {8}, {0}, 1, 2);
  Calls calls;
  ASSERT_EQ(fit_handle(h.net, rows.inputs.data(), rows.targets.data(), rows.count(),
                       "epochs=5000 learning_rate=0.05 optimizer=adam patience=20 "
                       "validation_fraction=0.3 validation_split=tail",
                       Calls::record, &calls),
            OSCNET_OK)
      << last_error();
  const oscnet_fit_report report = report_of(h.net);
  EXPECT_EQ(report.stopped, OSCNET_FIT_EARLY_STOP);
  EXPECT_EQ(report.validation_rows, 30);
  EXPECT_EQ(report.epochs, report.best_epoch + 20);
  ASSERT_EQ(calls.seen.size(), static_cast<std::size_t>(report.epochs));
  double lowest = std::numeric_limits<double>::infinity();
  for (const Calls::Call& call : calls.seen) lowest = std::min(lowest, call.validation);
  EXPECT_EQ(report.validation_loss, lowest);
  EXPECT_EQ(calls.seen[report.best_epoch - 1].validation, lowest);
  // The weights kept are that epoch's: the validation rows' loss is the one reported.
  Rows tail(100);
  tail.inputs.erase(tail.inputs.begin(), tail.inputs.begin() + 140);
  tail.targets.erase(tail.targets.begin(), tail.targets.begin() + 70);
  EXPECT_NEAR(std::pow(rmse(h.net, tail), 2), report.validation_loss,
              1e-9 * report.validation_loss);
}

TEST(Fit, TheCallbackStopsTheFitAndMayReadTheWeightsButChangeNothing) {
  const Rows rows(9000);  // more than 4096 rows: calls within the epoch too
  Handle h(2, {4}, {2}, 1, 5);
  struct Probe {
    oscnet_network* net;
    std::vector<int> refused;
    std::vector<double> weights;
    int calls = 0;
  } probe{h.net, {}, {}};
  const auto callback = [](void* user, int epoch, int rows_done, double, double validation) {
    auto& p = *static_cast<Probe*>(user);
    ++p.calls;
    EXPECT_EQ(epoch, 1);
    EXPECT_EQ(rows_done, 4096 * p.calls);
    EXPECT_TRUE(std::isnan(validation));
    double row[2] = {0.5, 0.5}, out[1];
    p.refused.push_back(std::isnan(train_handle(p.net, row, row, 1, 0.1, 0)) ? -1 : 0);
    p.refused.push_back(predict_handle(p.net, row, out));
    p.refused.push_back(set_handle_loss(p.net, 0));
    p.refused.push_back(reset_handle_optimizer(p.net));
    p.refused.push_back(fit_handle(p.net, row, row, 1, "", nullptr, nullptr));
    destroy_network(p.net);  // refused too: the test's handle frees it at the end
    p.refused.push_back(std::string(last_error()).find("oscnet_destroy: refused") == 0 ? -1 : 0);
    p.weights.resize(handle_weights_count(p.net));
    EXPECT_EQ(get_handle_weights(p.net, p.weights.data(), static_cast<int>(p.weights.size())),
              static_cast<int>(p.weights.size()));
    return p.calls == 2 ? 1 : 0;
  };
  ASSERT_EQ(fit_handle(h.net, rows.inputs.data(), rows.targets.data(), rows.count(),
                       "epochs=3 validation_fraction=0", callback, &probe),
            OSCNET_OK);
  EXPECT_EQ(probe.calls, 2);
  EXPECT_EQ(probe.refused, (std::vector<int>(12, -1)));
  const oscnet_fit_report report = report_of(h.net);
  EXPECT_EQ(report.stopped, OSCNET_FIT_STOPPED);
  EXPECT_EQ(report.epochs, 1);
  // What the callback read is, bit for bit, what the fit left: the weights in the data's units.
  EXPECT_TRUE(same_bits(probe.weights, weights_of(h.net)));
}

TEST(Fit, ADivergedFitLeavesTheWeightsAsTheyWere) {
  const Rows rows(50);
  Handle h(2, {5}, {0}, 1, 8);
  const std::vector<double> before = weights_of(h.net);
  EXPECT_EQ(fit_handle(h.net, rows.inputs.data(), rows.targets.data(), rows.count(),
                       "epochs=50 learning_rate=1e200 validation_fraction=0", nullptr, nullptr),
            OSCNET_ERROR_DIVERGED);
  EXPECT_NE(std::string(last_error()).find("oscnet_fit: training diverged"), std::string::npos)
      << last_error();
  EXPECT_TRUE(same_bits(weights_of(h.net), before));
  // And the network trains on as a fresh one does.
  Handle fresh(2, {5}, {0}, 1, 8);
  for (oscnet_network* net : {h.net, fresh.net}) {
    ASSERT_EQ(fit_handle(net, rows.inputs.data(), rows.targets.data(), rows.count(), "epochs=5",
                         nullptr, nullptr),
              OSCNET_OK);
  }
  EXPECT_TRUE(same_bits(weights_of(h.net), weights_of(fresh.net)));
}

TEST(Fit, RefusalsChangeNothingAndSayWhy) {
  const Rows rows(10);
  Handle h(2, {3}, {2}, 1, 1);
  const std::vector<double> before = weights_of(h.net);
  const double* x = rows.inputs.data();
  const double* y = rows.targets.data();
  const struct {
    int status;
    const char* words;
  } cases[] = {
      {fit_handle(nullptr, x, y, 10, "", nullptr, nullptr), "oscnet_fit: net is NULL"},
      {fit_handle(h.net, nullptr, y, 10, "", nullptr, nullptr), "inputs is NULL"},
      {fit_handle(h.net, x, nullptr, 10, "", nullptr, nullptr), "targets is NULL"},
      {fit_handle(h.net, x, y, 0, "", nullptr, nullptr), "row_count must be at least 1, got 0"},
      {fit_handle(h.net, x, y, 10, "epochs=ten", nullptr, nullptr), "epochs must be"},
      {fit_handle(h.net, x, y, 10, "lr=0.1", nullptr, nullptr), "unknown option 'lr'"},
      {fit_handle(h.net, x, y, 2, "validation_fraction=0.2", nullptr, nullptr), "too few"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.status, OSCNET_ERROR_ARGUMENT) << c.words;
  }
  // Each message was the latest when its call returned; check them one by one.
  EXPECT_EQ(fit_handle(h.net, x, y, 10, "lr=0.1", nullptr, nullptr), OSCNET_ERROR_ARGUMENT);
  EXPECT_NE(std::string(last_error()).find("unknown option 'lr'"), std::string::npos);
  EXPECT_EQ(fit_handle(h.net, x, y, 2, "validation_fraction=0.2", nullptr, nullptr),
            OSCNET_ERROR_ARGUMENT);
  EXPECT_NE(std::string(last_error()).find("too few to hold out"), std::string::npos);
  EXPECT_TRUE(same_bits(weights_of(h.net), before));
  oscnet_fit_report report{};
  EXPECT_EQ(handle_fit_report(h.net, nullptr), OSCNET_ERROR_ARGUMENT);
  EXPECT_EQ(handle_fit_report(nullptr, &report), OSCNET_ERROR_ARGUMENT);
}

TEST(Fit, SoftmaxTargetsStayProbabilitiesAndTheClassesAreLearnt) {
  // Two classes on a line through the middle of x1 in [0, 10]: inputs far from the unit range.
  std::vector<double> x, t;
  for (int r = 0; r < 120; ++r) {
    const double x1 = 10.0 * ((r * 7) % 120) / 120.0, x2 = (r % 5) - 2.0;
    x.push_back(x1);
    x.push_back(x2);
    t.push_back(x1 < 5.0 ? 1.0 : 0.0);
    t.push_back(x1 < 5.0 ? 0.0 : 1.0);
  }
  Handle h(2, {6}, {2}, 2, 2);
  ASSERT_EQ(set_handle_loss(h.net, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY), OSCNET_OK);
  ASSERT_EQ(fit_handle(h.net, x.data(), t.data(), 120,
                       "epochs=200 optimizer=adam learning_rate=0.01 validation_fraction=0",
                       nullptr, nullptr),
            OSCNET_OK);
  int right = 0;
  for (int r = 0; r < 120; ++r) {
    double p[2];
    ASSERT_EQ(predict_handle(h.net, &x[2 * r], p), OSCNET_OK);
    EXPECT_NEAR(p[0] + p[1], 1.0, 1e-15);
    right += (p[0] > p[1]) == (t[2 * r] == 1.0);
  }
  EXPECT_GE(right, 114);
}

TEST(Fit, NoEpochsChangeNothing) {
  const Rows rows(10);
  Handle h(2, {3}, {2}, 1, 1);
  const std::vector<double> before = weights_of(h.net);
  ASSERT_EQ(
      fit_handle(h.net, rows.inputs.data(), rows.targets.data(), 10, "epochs=0", nullptr, nullptr),
      OSCNET_OK);
  EXPECT_TRUE(same_bits(weights_of(h.net), before));
  EXPECT_EQ(report_of(h.net).epochs, 0);
}

}  // namespace
}  // namespace oscnet
