// The load step: the built-in series without --data, a file's table and its description, and
// the weights file of --load.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/trainer/activation_codes.h"
#include "trainer/input/input_error.h"
#include "trainer/input/load_data.h"

namespace trainer {
namespace {

std::string write_temporary(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + "/" + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(LoadData, WithoutDataTheBuiltInSeries) {
  // Options with no data path load the built-in series: no table, and 1000 rows of 4 inputs
  // described by the series itself.
  const LoadedData loaded = load_data(Options{});
  EXPECT_FALSE(loaded.table.has_value());
  EXPECT_EQ(loaded.series.rows, 1000u);
  EXPECT_EQ(loaded.series.input_width(), 4u);
  EXPECT_EQ(loaded.description, loaded.series.description);
}

TEST(LoadData, TargetsApplyToFilesAlone) {
  Options options;
  options.targets = 2;
  // A target count with no data file is refused.
  EXPECT_THROW(load_data(options), InputError);
}

TEST(LoadData, AFilesTableDescribedByItsNameAndSize) {
  Options options;
  options.data_path = write_temporary("load_test.csv", "a,b,c\n1,2,3\n4,5,6\n");
  const LoadedData loaded = load_data(options);
  // The file is removed before the checks, so a failing check leaves nothing behind.
  std::remove(options.data_path.c_str());
  ASSERT_TRUE(loaded.table.has_value());
  EXPECT_EQ(loaded.table->cells, (std::vector<double>{1, 2, 3, 4, 5, 6}));
  // The name is the file's name alone, and the description counts the 2 data rows, not the header
  // line.
  EXPECT_EQ(loaded.name, "load_test.csv");
  EXPECT_EQ(loaded.description, options.data_path + " (2 rows, 3 columns, with a header)");
}

TEST(LoadData, HonoursTheFileSizeLimit) {
  Options options;
  options.data_path = write_temporary("load_limit_test.csv", "1,2\n3,4\n5,6\n");
  // The 12-byte file is over the 4-byte limit.
  options.max_file_size = 4;
  EXPECT_THROW(load_data(options), InputError);
  std::remove(options.data_path.c_str());
}

TEST(LoadModel, NothingWithoutLoadAndTheFileWithIt) {
  EXPECT_TRUE(load_model(Options{}).empty());
  Options options;
  // One input, one tanh unit and one output take 4 parameters: 1 * 1 + 1 for the hidden layer and
  // 1 * 1 + 1 for the output.
  options.load_path = write_temporary(
      "load_test.json",
      R"({"format": "oscnet-weights", "version": 1, "inputs": 1, "outputs": 1, )"
      R"("layers": [{"units": 1, "activation": "tanh"}], "params": [0.5, 0.25, 2.0, -1.0]})");
  const LoadedModel model = load_model(options);
  std::remove(options.load_path.c_str());
  EXPECT_EQ(model.path, options.load_path);
  EXPECT_EQ(network_of(model, 1).params(), (std::vector<double>{0.5, 0.25, 2.0, -1.0}));
  EXPECT_EQ(model.layers, (std::vector<HiddenLayer>{{1, act("tanh")}}));
  // The file names no loss and no inputs, and the model comes back with squared error and no input
  // names.
  EXPECT_EQ(model.loss, OSCNET_LOSS_SQUARED_ERROR);
  EXPECT_TRUE(model.input_names.empty());
}

}  // namespace
}  // namespace trainer
