// The hidden layers a handle reports, made or loaded, and what a fit makes of a loaded network's
// weights: they work on the data's units, as set weights do.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "api/handle_files.h"
#include "api/handle_layers.h"
#include "api/handles.h"
#include "api/last_error.h"

namespace oscnet {
namespace {

// Destroys its network when it goes out of scope; copying is deleted so that no network is
// destroyed twice.
struct Handle {
  explicit Handle(oscnet_network* made) : net(made) {}
  ~Handle() { destroy_network(net); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  oscnet_network* net;
};

// The layer count is units.size(), so codes needs at least as many entries as units.
oscnet_network* made(int inputs, std::vector<int> units, std::vector<int> codes, int outputs,
                     unsigned seed) {
  return create_network(inputs, outputs, static_cast<int>(units.size()), units.data(), codes.data(),
                        seed);
}

std::vector<double> weights_of(const oscnet_network* net) {
  std::vector<double> values(static_cast<std::size_t>(handle_weights_count(net)));
  get_handle_weights(net, values.data(), static_cast<int>(values.size()));
  return values;
}

// Asks twice: once with no buffer to learn the length, then with one extra char for the
// terminator. The string is then trimmed back to the reported length.
std::string text_of(const oscnet_network* net) {
  long long length = 0;
  EXPECT_EQ(save_handle_buffer(net, nullptr, 0, &length), OSCNET_OK);
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  EXPECT_EQ(save_handle_buffer(net, text.data(), length + 1, &length), OSCNET_OK);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

// A substring match, so a check can name part of a longer message.
bool message_says(const char* words) {
  return std::strstr(last_error(), words) != nullptr;
}

TEST(HandleLayers, EachLayerGivesItsUnitsAndItsActivationsName) {
  // rectifier, Lee oscillator, and two codes that name no activation.
  const Handle net(made(3, {5, 4, 2, 6}, {0, 3, 99, -1}, 2, 7));
  ASSERT_NE(net.net, nullptr);
  EXPECT_EQ(handle_layer_count(net.net), 4);
  const int units[] = {5, 4, 2, 6};
  const char* names[] = {"relu", "lee", "none", "none"};
  for (int l = 0; l < 4; ++l) {
    EXPECT_EQ(handle_layer_units(net.net, l), units[l]);
    EXPECT_STREQ(handle_layer_activation(net.net, l), names[l]);
    // Each successful query leaves the error message empty.
    EXPECT_STREQ(last_error(), "");
  }
}

TEST(HandleLayers, BadHandlesAndLayersAreRefusedWithAMessage) {
  const Handle net(made(2, {3}, {2}, 1, 1));
  EXPECT_EQ(handle_layer_count(nullptr), -1);
  EXPECT_TRUE(message_says("oscnet_layer_count: net is NULL"));
  EXPECT_EQ(handle_layer_units(nullptr, 0), -1);
  EXPECT_TRUE(message_says("oscnet_layer_units: net is NULL"));
  EXPECT_EQ(handle_layer_activation(nullptr, 0), nullptr);
  EXPECT_TRUE(message_says("oscnet_layer_activation: net is NULL"));
  // The network has one hidden layer, so -1, 1 and 1 << 30 are all out of range, and the message
  // gives 0 to 0.
  for (const int layer : {-1, 1, 1 << 30}) {
    EXPECT_EQ(handle_layer_units(net.net, layer), -1);
    EXPECT_TRUE(message_says("layer must be from 0 to 0, got")) << last_error();
    EXPECT_EQ(handle_layer_activation(net.net, layer), nullptr);
    EXPECT_TRUE(message_says("oscnet_layer_activation: layer must be from 0 to 0"));
  }
  // The next good call clears the message.
  EXPECT_EQ(handle_layer_units(net.net, 0), 3);
  EXPECT_STREQ(last_error(), "");
}

TEST(HandleLayers, ALoadedNetworkHasTheLayersItsFileRecords) {
  const Handle saved(made(2, {4, 3}, {1, 7}, 3, 2));
  const std::string text = text_of(saved.net);
  // Seed 5 differs from the saved network's 2, yet the layers checked below are those of the file.
  const Handle loaded(load_handle_buffer(text.data(), static_cast<long long>(text.size()), 5));
  ASSERT_NE(loaded.net, nullptr) << last_error();
  ASSERT_EQ(handle_layer_count(loaded.net), 2);
  EXPECT_EQ(handle_layer_units(loaded.net, 0), 4);
  EXPECT_EQ(handle_layer_units(loaded.net, 1), 3);
  // Codes 1 and 7 of the saved network come back as "sigmoid" and "none".
  EXPECT_STREQ(handle_layer_activation(loaded.net, 0), "sigmoid");
  EXPECT_STREQ(handle_layer_activation(loaded.net, 1), "none");
}

TEST(HandleLayers, AFitGoesOnFromALoadedNetworksWeightsAsFromSetOnes) {
  // Inputs and targets far from [-1, 1]: weights taken for scaled ones would show at once.
  std::vector<double> inputs, targets;
  for (int r = 0; r < 12; ++r) {
    inputs.push_back(100.0 + 10.0 * r);
    inputs.push_back(-3.0 + 0.5 * (r % 5));
    targets.push_back(40.0 * r - 7.0 * (r % 3));
  }
  const Handle trained(made(2, {5}, {2}, 1, 3));
  // With a validation fraction of 0, all 12 rows are used for training.
  const char* options = "epochs=20 learning_rate=0.05 validation_fraction=0";
  ASSERT_EQ(fit_handle(trained.net, inputs.data(), targets.data(), 12, options, nullptr, nullptr),
            OSCNET_OK);
  const std::string text = text_of(trained.net);
  const std::vector<double> weights = weights_of(trained.net);

  const Handle loaded(load_handle_buffer(text.data(), static_cast<long long>(text.size()), 3));
  ASSERT_NE(loaded.net, nullptr) << last_error();
  // Same shape and seed as the trained network, but it gets the trained weights by setting them
  // rather than by loading them.
  const Handle set(made(2, {5}, {2}, 1, 3));
  ASSERT_EQ(set_handle_weights(set.net, weights.data(), static_cast<int>(weights.size())),
            static_cast<int>(weights.size()));
  const char* more = "epochs=3 learning_rate=0.05 validation_fraction=0";
  ASSERT_EQ(fit_handle(loaded.net, inputs.data(), targets.data(), 12, more, nullptr, nullptr),
            OSCNET_OK);
  ASSERT_EQ(fit_handle(set.net, inputs.data(), targets.data(), 12, more, nullptr, nullptr),
            OSCNET_OK);
  // Exact equality: after three epochs, both networks must hold bit-for-bit the same weights.
  EXPECT_EQ(weights_of(loaded.net), weights_of(set.net));
  // Three more epochs from where the first fit ended keep its loss about where it was; weights
  // taken for scaled ones would start far off.
  oscnet_fit_report first{}, again{};
  handle_fit_report(trained.net, &first);
  handle_fit_report(loaded.net, &again);
  // The tolerance is a factor of two over the first fit's final training loss.
  EXPECT_LT(again.training_loss, 2.0 * first.training_loss);
}

}  // namespace
}  // namespace oscnet
