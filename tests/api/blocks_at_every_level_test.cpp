// Blocks of rows give, bit for bit, what the same rows give one at a time: networks of many
// shapes, every activation and both losses, at the instruction-set level OSCNET_CPU names. ctest
// runs this program once per level the build has.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "api/handles.h"
#include "network/kernels/kernel_dispatch.h"

namespace oscnet {
namespace {

TEST(Level, TheOneAskedForRunsWhenTheProcessorHasIt) {
  const char* asked = std::getenv("OSCNET_CPU");
  kernels::Level level{};
  if (asked == nullptr || !kernels::parse_level(asked, level)) GTEST_SKIP() << "no level asked";
  if (kernels::table_for(level) == nullptr) GTEST_SKIP() << asked << ": not on this processor";
  EXPECT_STREQ(kernels::kernels().name, asked);
}

bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

struct Case {
  int inputs;
  std::vector<int> units, codes;
  int outputs;
  int loss;
};

// Shapes drawn from a fixed stream: widths 1 to 300, one to four hidden layers, every activation
// code (-1 none), and the softmax where there are outputs enough.
std::vector<Case> cases() {
  std::mt19937 random(2026);
  const auto width = [&] {
    const int pick = static_cast<int>(random() % 4);
    return pick == 0 ? 1 + static_cast<int>(random() % 4) : 1 + static_cast<int>(random() % 300);
  };
  std::vector<Case> all;
  for (int k = 0; k < 24; ++k) {
    Case c;
    c.inputs = width();
    const int layers = 1 + k % 4;
    for (int l = 0; l < layers; ++l) {
      c.units.push_back(width());
      c.codes.push_back(static_cast<int>((k + l) % 5) - 1);
    }
    c.outputs = 1 + static_cast<int>(random() % 12);
    c.loss =
        c.outputs > 1 && k % 3 == 0 ? OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY : OSCNET_LOSS_SQUARED_ERROR;
    all.push_back(c);
  }
  return all;
}

TEST(BlocksAtThisLevel, EqualRowsOneByOneForNetworksOfManyShapes) {
  for (const Case& c : cases()) {
    const auto make = [&] {
      oscnet_network* net = create_network(c.inputs, c.outputs, static_cast<int>(c.units.size()),
                                           c.units.data(), c.codes.data(), 5);
      EXPECT_NE(net, nullptr);
      EXPECT_EQ(set_handle_loss(net, c.loss), OSCNET_OK);
      // Weights large enough for every unit to work away from zero and to saturate some.
      std::vector<double> w(handle_weights_count(net));
      for (std::size_t k = 0; k < w.size(); ++k) w[k] = 1.5 * std::sin(0.37 * k + c.inputs);
      set_handle_weights(net, w.data(), static_cast<int>(w.size()));
      return net;
    };
    oscnet_network* block = make();
    oscnet_network* single = make();
    std::mt19937_64 random(static_cast<unsigned>(c.inputs * 31 + c.outputs));
    std::uniform_real_distribution<double> spread(-2.0, 2.0);
    for (const int rows : {1, 5, 300}) {
      std::vector<double> x(static_cast<std::size_t>(rows) * c.inputs);
      for (double& v : x) v = spread(random);
      std::vector<double> together(static_cast<std::size_t>(rows) * c.outputs), one_by_one;
      ASSERT_EQ(predict_handle_rows(block, x.data(), rows, together.data()), OSCNET_OK);
      std::vector<double> out(c.outputs);
      for (int r = 0; r < rows; ++r) {
        ASSERT_EQ(predict_handle(single, &x[static_cast<std::size_t>(r) * c.inputs], out.data()),
                  OSCNET_OK);
        one_by_one.insert(one_by_one.end(), out.begin(), out.end());
      }
      ASSERT_TRUE(same_bits(together, one_by_one))
          << c.inputs << " inputs, " << c.units.size() << " layers, " << c.outputs << " outputs, "
          << rows << " rows, loss " << c.loss;
    }
    destroy_network(block);
    destroy_network(single);
  }
}

}  // namespace
}  // namespace oscnet
