// Building, training and predicting as the exported functions do, with the network state in view.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "api/entry_points.h"
#include "api/network_state.h"
#include "network/backward.h"
#include "network/memory_estimate.h"
#include "nodes/activations.h"
#include "nodes/f_norm.h"
#include "nodes/lee_osc.h"
#include "nodes/linear_nodes.h"

namespace oscnet {
namespace {

// Quiet NaN and infinity, fed in as inputs and targets by the tests on non-finite values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The network 3 -> 8 (rectifier) -> 4 (logistic) -> 2 on one example.
struct Description {
  // The defaults make a valid description; tests change single fields before calling build, which
  // passes every field by pointer.
  int layers = 2, inputs = 3, outputs = 2;
  int units[2] = {8, 4};
  int codes[2] = {0, 1};
  double x[3] = {0.5, -0.25, 1.0};
  double y[2] = {1.0, -1.0};
  bool build() { return build_network(&layers, &inputs, &outputs, x, y, units, codes); }
};

// Copies each parameter's value in the order of the global parameters list, which
// set_parameter_values writes back by the same index.
std::vector<MatrixXd> parameter_values() {
  std::vector<MatrixXd> values;
  for (const Nodes* P : parameters) values.push_back(P->value);
  return values;
}

// Needs values to have no more entries than parameters, in the order parameter_values returns
// them.
void set_parameter_values(const std::vector<MatrixXd>& values) {
  for (std::size_t i = 0; i < values.size(); ++i) parameters[i]->value = values[i];
}

// The output is prefilled with -7.0, so entries predict leaves alone stay -7.0 and can be told
// apart from the NaN it writes on refusal; the input count is the vector's size, so a short vector
// replaces only the first inputs.
std::vector<double> prediction(std::vector<double> input, int outputs) {
  std::vector<double> output(outputs, -7.0);
  predict(static_cast<int>(input.size()), outputs, input.data(), output.data());
  return output;
}

// True for an empty vector as well.
bool all_nan(const std::vector<double>& values) {
  for (double v : values)
    if (!std::isnan(v)) return false;
  return true;
}

class EntryPoints : public ::testing::Test {
 protected:
  // The network is global, so each test releases it here and the next one starts with none.
  void TearDown() override { release_network(); }
  Description net;
  double rate = 0.05;
  // Optimizer codes are held in fields because train_network takes the code, like the rate, by
  // pointer.
  int gradient_descent = 0, adagrad = 1;
};

TEST_F(EntryPoints, BuildsTheLayersWithTheirActivationsAndCollectsTheParameters) {
  ASSERT_TRUE(net.build());
  // The loss node's left child joins output and target, and the loss is a norm over it.
  ASSERT_NE(dynamic_cast<F_Norm*>(loss_node), nullptr);
  EXPECT_EQ(loss_node->left->left, output_node);
  EXPECT_EQ(loss_node->left->right, target_node);
  // Going left from a layer's output reaches its sum, then its product, then the layer below:
  // output, sum, product, second activation.
  Nodes* second_activation = output_node->left->left;
  EXPECT_NE(dynamic_cast<Sigmoid*>(second_activation), nullptr);
  Nodes* first_activation = second_activation->left->left->left;
  EXPECT_NE(dynamic_cast<ReLu*>(first_activation), nullptr);
  EXPECT_EQ(first_activation->left->left->left, input_node);
  EXPECT_EQ(input_node->value, (MatrixXd(1, 3) << 0.5, -0.25, 1.0).finished());
  EXPECT_EQ(target_node->value, (MatrixXd(1, 2) << 1.0, -1.0).finished());
  EXPECT_EQ(loss_node->value.size(), 0);  // nothing evaluated beyond the layers
  std::vector<Nodes*> reachable;
  // Collecting from the loss node finds the same parameters in the same order as the builder's
  // list.
  collect_params(loss_node, reachable);
  EXPECT_EQ(parameters, reachable);

  // The other two codes: tanh(6x) and the oscillator.
  net.codes[0] = 2;
  net.codes[1] = 3;
  ASSERT_TRUE(net.build());
  EXPECT_NE(dynamic_cast<Lee_Osc*>(output_node->left->left), nullptr);
  EXPECT_NE(dynamic_cast<Tanh*>(output_node->left->left->left->left->left), nullptr);
}

TEST_F(EntryPoints, LayerCountBelowOneStillBuildsOneHiddenLayer) {
  for (int count : {0, -5}) {
    net.layers = count;
    net.units[1] = -1;  // never read
    ASSERT_TRUE(net.build());
    // Four parameters, as one hidden layer and the output layer have; the first is 8 columns wide,
    // from units[0].
    ASSERT_EQ(parameters.size(), 4u);
    EXPECT_EQ(parameters[0]->value.cols(), 8);
    EXPECT_NE(dynamic_cast<ReLu*>(output_node->left->left), nullptr);
  }
}

TEST_F(EntryPoints, CodesOutsideZeroToThreeMeanNoActivation) {
  for (int code : {4, -1, 1000}) {
    net.codes[0] = code;
    ASSERT_TRUE(net.build());
    // With no activation, the first layer's sum sits directly under the second layer's product.
    Nodes* first_sum = output_node->left->left->left->left->left;
    EXPECT_NE(dynamic_cast<Add*>(first_sum), nullptr) << code;
    EXPECT_EQ(first_sum->left->left, input_node) << code;
  }
}

TEST_F(EntryPoints, InvalidDescriptionsAreRefusedAndTheNetworkKept) {
  ASSERT_TRUE(net.build());
  // The built network's loss node and parameters, kept to show that every refused build leaves
  // them in place.
  Nodes* const built_loss = loss_node;
  const std::vector<Nodes*> built_parameters = parameters;
  const std::vector<double> before = prediction({0.1, 0.2, 0.3}, 2);

  Description bad;
  EXPECT_FALSE(
      build_network(nullptr, &bad.inputs, &bad.outputs, bad.x, bad.y, bad.units, bad.codes));
  EXPECT_FALSE(
      build_network(&bad.layers, nullptr, &bad.outputs, bad.x, bad.y, bad.units, bad.codes));
  EXPECT_FALSE(
      build_network(&bad.layers, &bad.inputs, nullptr, bad.x, bad.y, bad.units, bad.codes));
  EXPECT_FALSE(
      build_network(&bad.layers, &bad.inputs, &bad.outputs, nullptr, bad.y, bad.units, bad.codes));
  EXPECT_FALSE(
      build_network(&bad.layers, &bad.inputs, &bad.outputs, bad.x, nullptr, bad.units, bad.codes));
  EXPECT_FALSE(
      build_network(&bad.layers, &bad.inputs, &bad.outputs, bad.x, bad.y, nullptr, bad.codes));
  EXPECT_FALSE(
      build_network(&bad.layers, &bad.inputs, &bad.outputs, bad.x, bad.y, bad.units, nullptr));
  // Zero and negative widths are refused for the inputs, for the outputs and for each layer's
  // units.
  for (int wrong : {0, -3}) {
    for (int Description::*width : {&Description::inputs, &Description::outputs}) {
      Description d;
      d.*width = wrong;
      EXPECT_FALSE(d.build()) << wrong;
    }
    for (int layer : {0, 1}) {
      Description d;
      d.units[layer] = wrong;
      EXPECT_FALSE(d.build()) << "layer " << layer << ": " << wrong;
    }
  }
  EXPECT_EQ(loss_node, built_loss);
  EXPECT_EQ(parameters, built_parameters);
  EXPECT_EQ(prediction({0.1, 0.2, 0.3}, 2), before);
}

TEST_F(EntryPoints, NetworksBeyondTheMachinesMemoryAreRefusedAtOnce) {
  ASSERT_TRUE(net.build());
  Nodes* const built_loss = loss_node;
  // Refused before a single weight is drawn (the allocation tests count the heap).
  const std::mt19937 engine_before = process_weight_stream().engine;
  Description huge;
  huge.units[0] = INT_MAX;
  EXPECT_FALSE(huge.build());
  huge.units[0] = 8;
  huge.layers = 1;
  huge.inputs = INT_MAX;  // the example row alone would take 16 GiB, the weights far more
  EXPECT_FALSE(huge.build());
  EXPECT_TRUE(process_weight_stream().engine == engine_before) << "weights were drawn";
  EXPECT_EQ(loss_node, built_loss);

  // Sizes whose products overflow 64 bits saturate instead of wrapping to something small.
  const int units[3] = {INT_MAX, INT_MAX, INT_MAX};
  // Saturating to UINT64_MAX keeps an overflowing size from looking small enough to fit.
  EXPECT_EQ(estimate_network_bytes(INT_MAX, INT_MAX, units, 3), UINT64_MAX);
  const int wide[1] = {1 << 29};  // 2^59 weights: their 2^61 doubles overflow only as bytes
  EXPECT_EQ(estimate_network_bytes(1 << 30, 1, wide, 1), UINT64_MAX);
  EXPECT_FALSE(fits_in_memory(UINT64_MAX));
  // With zero layers the units are never read; the estimate divided by UINT64_MAX is 0, and a
  // budget of 0 bytes must fit.
  EXPECT_TRUE(fits_in_memory(estimate_network_bytes(784, 10, units, 0) / UINT64_MAX));
  const int mnist[2] = {256, 128};
  const std::uint64_t mnist_bytes = estimate_network_bytes(784, 10, mnist, 2);
  // Weights 784x256 + 256x128 + 128x10, four copies of each, and a megabyte of fixed costs.
  EXPECT_GT(mnist_bytes, 4u * 8u * (784u * 256u + 256u * 128u + 128u * 10u));
  // Under 16 MiB.
  EXPECT_LT(mnist_bytes, 16u << 20);
  // Each layer's weights are sized by the layer below, the output layer's too.
  const int growing[2] = {512, 1024};
  // The output layer's weights are 1024 by 1024, from the last hidden layer's width.
  EXPECT_GE(estimate_network_bytes(1, 1024, growing, 2),
            4u * 8u * (512u + 512u * 1024u + 1024u * 1024u));
  EXPECT_TRUE(fits_in_memory(mnist_bytes));
}

TEST_F(EntryPoints, AnAddressSpaceLimitLowersTheBudget) {
  // In a child process, so that the limit binds nothing else.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit one_gib{1ull << 30, 1ull << 30};
    // memory_limit_bytes must report the 1 GiB limit once it is set.
    bool ok = setrlimit(RLIMIT_AS, &one_gib) == 0 && memory_limit_bytes() == (1ull << 30);
    // About 1.6 GiB of weights and their copies: refused before anything is allocated.
    Description big;
    // 50000 by 1000 weights are 5e7 doubles, 400 MB, and four copies make 1.6 GB, more than the
    // limit.
    big.inputs = 50000;
    big.units[0] = 1000;
    big.layers = 1;
    // This test builds nothing before forking, so the child holds no network, and the refusal must
    // leave it without one.
    ok = ok && !big.build() && loss_node == nullptr;
    // _exit skips the exit handlers, so the child ends without running the test framework's
    // shutdown.
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Passes only when the child exited normally with status 0.
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(EntryPoints, ADataSegmentLimitLowersTheBudget) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const rlimit limit{700ull << 20, 700ull << 20};
    bool ok = setrlimit(RLIMIT_DATA, &limit) == 0;
    const MemoryLimit seen = memory_limit();
    // The source string must name RLIMIT_DATA as the limit that set the budget.
    ok = ok && seen.bytes == (700ull << 20) &&
         std::string(seen.source).find("RLIMIT_DATA") != std::string::npos;
    // About 1.1 GiB of weights and their copies.
    Description big;
    // 6000 by 6000 weights are 3.6e7 doubles, 288 MB, and four copies make about 1.15 GB, more
    // than 700 MiB.
    big.inputs = 6000;
    big.units[0] = 6000;
    big.layers = 1;
    ok = ok && !big.build() && loss_node == nullptr;
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST_F(EntryPoints, ASecondBuildReplacesTheFirstNetwork) {
  ASSERT_TRUE(net.build());
  Description other;
  other.layers = 1;
  other.outputs = 1;
  ASSERT_TRUE(other.build());
  // One hidden layer with one output: four parameters, all of them reachable from the new loss
  // node.
  ASSERT_EQ(parameters.size(), 4u);
  std::vector<Nodes*> reachable;
  collect_params(loss_node, reachable);
  EXPECT_EQ(parameters, reachable);
  EXPECT_EQ(output_node->value.cols(), 1);
}

TEST_F(EntryPoints, WithoutANetworkPredictGivesNotANumberAndTrainToo) {
  // No network is built yet, so predict fills every requested output with NaN and training returns
  // NaN.
  EXPECT_TRUE(all_nan(prediction({0.1, 0.2}, 3)));
  double y[1] = {0.0};
  EXPECT_TRUE(std::isnan(train_network(2, 1, net.x, y, 5, &rate, &gradient_descent)));
  ASSERT_TRUE(net.build());
  release_network();
  EXPECT_TRUE(all_nan(prediction({0.1, 0.2, 0.3}, 2)));
  EXPECT_TRUE(std::isnan(train_network(3, 2, net.x, net.y, 5, &rate, &gradient_descent)));
}

TEST_F(EntryPoints, PredictReplacesOnlyTheGivenInputsAndLeavesTheLossAlone) {
  ASSERT_TRUE(net.build());
  const double loss = train_network(3, 2, net.x, net.y, 3, &rate, &gradient_descent);
  // After training, the input node holds net.x, so one new input keeps -0.25 and 1.0 for the other
  // two.
  const std::vector<double> partial = prediction({0.9}, 2);
  EXPECT_EQ(partial, prediction({0.9, -0.25, 1.0}, 2));
  EXPECT_NE(partial, prediction({0.5, -0.25, 1.0}, 2));
  // predict does not evaluate the loss: the loss node still holds what the last training iteration
  // returned.
  EXPECT_EQ(loss_node->value(0, 0), loss);
  EXPECT_EQ(target_node->value, (MatrixXd(1, 2) << 1.0, -1.0).finished());

  // Fewer outputs are copied as asked, none at all with size 0, though the network is evaluated.
  std::vector<double> one = prediction({0.1, 0.2, 0.3}, 1);
  EXPECT_EQ(one.size(), 1u);
  double input[3] = {0.7, 0.7, 0.7}, untouched = -7.0;
  predict(3, 0, input, &untouched);
  EXPECT_EQ(untouched, -7.0);
  // The call with 0 outputs still evaluated the network on the 0.7 inputs.
  EXPECT_EQ(output_node->value(0, 0), prediction({0.7, 0.7, 0.7}, 1)[0]);
}

TEST_F(EntryPoints, PredictWithUnusableSizesEvaluatesNothing) {
  ASSERT_TRUE(net.build());
  const MatrixXd output = output_node->value;
  // More inputs or outputs than built: each requested output is NaN.
  EXPECT_TRUE(all_nan(prediction({0.1, 0.2, 0.3, 0.4}, 2)));  // more inputs than built
  EXPECT_TRUE(all_nan(prediction({0.1, 0.2, 0.3}, 3)));       // more outputs than built
  double out[2] = {-7.0, -7.0};
  predict(-1, 2, net.x, out);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
  out[0] = out[1] = -7.0;
  // A negative output count, then a null input; the NaNs checked next come from the null input.
  predict(3, -2, net.x, out);
  predict(3, 2, nullptr, out);
  EXPECT_TRUE(std::isnan(out[0]) && std::isnan(out[1]));
  // With no output buffer nothing can be written, and none of these calls evaluated the network or
  // changed its input.
  predict(3, 2, net.x, nullptr);
  EXPECT_EQ(output_node->value, output);
  EXPECT_EQ(input_node->value, (MatrixXd(1, 3) << 0.5, -0.25, 1.0).finished());
}

TEST_F(EntryPoints, TrainWithUnusableArgumentsChangesNothing) {
  ASSERT_TRUE(net.build());
  const std::vector<MatrixXd> values = parameter_values();
  double x[4] = {9, 9, 9, 9}, y[3] = {9, 9, 9};
  // Wrong sizes, negative sizes and null pointers all return NaN before anything is written.
  EXPECT_TRUE(std::isnan(train_network(4, 2, x, y, 5, &rate, &gradient_descent)));
  EXPECT_TRUE(std::isnan(train_network(3, 3, x, y, 5, &rate, &gradient_descent)));
  EXPECT_TRUE(std::isnan(train_network(-1, 2, x, y, 5, &rate, &gradient_descent)));
  EXPECT_TRUE(std::isnan(train_network(3, -1, x, y, 5, &rate, &gradient_descent)));
  EXPECT_TRUE(std::isnan(train_network(3, 2, nullptr, y, 5, &rate, &gradient_descent)));
  EXPECT_TRUE(std::isnan(train_network(3, 2, x, nullptr, 5, &rate, &gradient_descent)));
  EXPECT_TRUE(std::isnan(train_network(3, 2, x, y, 5, nullptr, &gradient_descent)));
  EXPECT_TRUE(std::isnan(train_network(3, 2, x, y, 5, &rate, nullptr)));
  EXPECT_EQ(parameter_values(), values);
  EXPECT_EQ(input_node->value, (MatrixXd(1, 3) << 0.5, -0.25, 1.0).finished());
  EXPECT_EQ(target_node->value, (MatrixXd(1, 2) << 1.0, -1.0).finished());
  // The loss was never evaluated, since the build evaluates nothing beyond the layers.
  EXPECT_EQ(loss_node->value.size(), 0);
}

TEST_F(EntryPoints, NoIterationsWriteTheExampleAndReturnTheHeldLoss) {
  ASSERT_TRUE(net.build());
  double x[3] = {-1, -1, -1}, y[2] = {0.25, 0.5};
  // Never evaluated: there is no loss to return yet.
  EXPECT_TRUE(std::isnan(train_network(3, 2, x, y, 0, &rate, &gradient_descent)));
  // Even with no iterations the example is written into the target node.
  EXPECT_EQ(target_node->value, (MatrixXd(1, 2) << 0.25, 0.5).finished());

  const double loss = train_network(3, 2, net.x, net.y, 4, &rate, &gradient_descent);
  const std::vector<MatrixXd> values = parameter_values();
  // Zero or negative iterations return the loss held from the last evaluation and take no step,
  // whichever rule is given.
  EXPECT_EQ(train_network(3, 2, x, y, 0, &rate, &adagrad), loss);
  EXPECT_EQ(train_network(3, 2, x, y, -3, &rate, &gradient_descent), loss);
  EXPECT_EQ(parameter_values(), values);
  EXPECT_EQ(input_node->value, (MatrixXd(1, 3) << -1, -1, -1).finished());
}

TEST_F(EntryPoints, OneIterationReturnsTheLossBeforeItsStep) {
  ASSERT_TRUE(net.build());
  const std::vector<double> out = prediction({0.5, -0.25, 1.0}, 2);
  // The loss is the sum of squared differences; exact equality means it is computed on the outputs
  // predict gives before the step.
  const double expected = std::pow(out[0] - 1.0, 2.0) + std::pow(out[1] + 1.0, 2.0);
  EXPECT_EQ(train_network(3, 2, net.x, net.y, 1, &rate, &gradient_descent), expected);
  const std::vector<double> stepped = prediction({0.5, -0.25, 1.0}, 2);
  // The second call's loss is at the weights the first call stepped to, again taken before its own
  // step.
  EXPECT_EQ(train_network(3, 2, net.x, net.y, 1, &rate, &gradient_descent),
            std::pow(stepped[0] - 1.0, 2.0) + std::pow(stepped[1] + 1.0, 2.0));
  EXPECT_NE(stepped, out);
}

TEST_F(EntryPoints, OnlyCodeOneSelectsAdagrad) {
  ASSERT_TRUE(net.build());
  for (int code : {0, 2, -1, 1}) {
    const std::vector<MatrixXd> before = parameter_values();
    // After the call, each parameter's grad holds the gradient the step used.
    train_network(3, 2, net.x, net.y, 1, &rate, &code);
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      const MatrixXd& g = parameters[i]->grad;
      // A fresh Adagrad sum of squares is just g², so the first step is g / sqrt(g² + 1e-10): g =
      // 0.5 moves a weight by about rate, 0.05; every code but 1, 2 and -1 included, takes the
      // plain step.
      const MatrixXd expected =
          code == 1 ? MatrixXd(before[i].array() -
                               rate * (g.array() / (g.array().square() + 1e-10).sqrt()))
                    : MatrixXd(before[i] - rate * g);
      EXPECT_EQ(parameters[i]->value, expected) << "code " << code << ", parameter " << i;
    }
  }
}

TEST_F(EntryPoints, AdagradStartsAfreshOnEveryCall) {
  ASSERT_TRUE(net.build());
  const std::vector<MatrixXd> start = parameter_values();
  auto train_in_calls = [&](std::vector<int> calls) {
    set_parameter_values(start);
    for (int iterations : calls) train_network(3, 2, net.x, net.y, iterations, &rate, &adagrad);
    return parameter_values();
  };
  // Two calls of ten differ from one of twenty because each call starts the squared sums from
  // zero, and the same split repeats exactly.
  const std::vector<MatrixXd> twice_ten = train_in_calls({10, 10});
  EXPECT_NE(twice_ten, train_in_calls({20}));
  EXPECT_EQ(twice_ten, train_in_calls({10, 10}));

  // Gradient descent keeps no state, so the split makes no difference.
  auto descend_in_calls = [&](std::vector<int> calls) {
    set_parameter_values(start);
    for (int iterations : calls)
      train_network(3, 2, net.x, net.y, iterations, &rate, &gradient_descent);
    return parameter_values();
  };
  // Gradient descent keeps nothing between calls, so splitting the iterations gives equal weights.
  EXPECT_EQ(descend_in_calls({10, 10}), descend_in_calls({20}));
}

TEST_F(EntryPoints, TrainingLowersTheLossWithEitherRule) {
  for (int* code : {&gradient_descent, &adagrad}) {
    // Each rule rebuilds the network, so both start from freshly built weights.
    ASSERT_TRUE(net.build());
    const double first = train_network(3, 2, net.x, net.y, 1, &rate, code);
    const double later = train_network(3, 2, net.x, net.y, 200, &rate, code);
    // 200 more iterations must bring the loss below a tenth of the first one.
    EXPECT_LT(later, first / 10) << "optimizer code " << *code;
  }
}

// Runs `body` on a thread with a stack of `bytes`.
template <typename Body>
void on_small_stack(std::size_t bytes, Body body) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  // The requested stack size; 512 KiB here is far below a deep recursion's needs.
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  // A lambda with no captures converts to the function pointer pthread_create takes; it calls the
  // body through the pointer it is given.
  auto run = [](void* argument) -> void* {
    (*static_cast<Body*>(argument))();
    return nullptr;
  };
  // body lives in this frame until the join, so the thread's pointer to it stays valid.
  ASSERT_EQ(pthread_create(&thread, &attributes, run, &body), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

TEST_F(EntryPoints, DeepNetworksNeedMemoryNotStack) {
  // 50000 layers make a tree 150000 nodes deep: recursing through it would take megabytes of
  // stack, and the thread has 512 KiB.
  const int layers = 50000, inputs = 2, outputs = 1;
  // Every layer is one rectifier unit wide.
  const std::vector<int> units(layers, 1), codes(layers, 0);
  on_small_stack(512 << 10, [&] {
    ASSERT_TRUE(
        build_network(&layers, &inputs, &outputs, net.x, net.y, units.data(), codes.data()));
    // Two parameters per hidden layer and two for the output layer.
    EXPECT_EQ(parameters.size(), 2u * (layers + 1));
    EXPECT_FALSE(std::isnan(train_network(2, 1, net.x, net.y, 2, &rate, &gradient_descent)));
    EXPECT_FALSE(all_nan(prediction({0.5, 0.5}, 1)));
    // Releasing inside the thread puts the teardown of the deep network on the small stack too;
    // the fixture's later release finds no network.
    release_network();
  });
}

TEST_F(EntryPoints, NonFiniteInputsAreValuesNotErrors) {
  // Codes 0 to 3 and 4, which means no activation.
  for (int code : {0, 1, 2, 3, 4}) {
    net.codes[0] = net.codes[1] = code;
    ASSERT_TRUE(net.build());
    // A NaN input makes every output NaN, whatever the activation.
    EXPECT_TRUE(all_nan(prediction({kNaN, 0.0, 0.0}, 2))) << code;
    for (double extreme : {kInf, -kInf}) {
      // Infinite inputs carry no expectation: predicting and training on them must simply run.
      prediction({extreme, 0.0, 0.0}, 2);
      double x[3] = {extreme, 1.0, -1.0};
      train_network(3, 2, x, net.y, 2, &rate, &gradient_descent);
    }
    // Training on a not-a-number target reports it in the loss.
    double y[2] = {kNaN, 0.0};
    EXPECT_TRUE(std::isnan(train_network(3, 2, net.x, y, 1, &rate, &adagrad))) << code;
  }
}

}  // namespace
}  // namespace oscnet
