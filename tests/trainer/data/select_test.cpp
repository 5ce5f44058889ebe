// The select step: which columns are inputs and targets, and which layers the network has.
#include <gtest/gtest.h>

#include "tests/trainer/activation_codes.h"
#include "trainer/data/select.h"
#include "trainer/input/csv_reader.h"
#include "trainer/input/input_error.h"

namespace trainer {
namespace {

// The loaded data holds only a parsed table named t.csv, so its built-in series stays empty.
LoadedData table_of(const std::string& text) {
  LoadedData loaded;
  loaded.name = "t.csv";
  loaded.table = parse_csv(text, "t.csv");
  return loaded;
}

// The RowSource is thrown away. Tests that inspect it call select_columns themselves.
Dataset select(const Options& options, LoadedData loaded) {
  RowSource source;
  return select_columns(options, std::move(loaded), source);
}

TEST(SelectColumns, TheLastTargetsColumnsAreTheTargets) {
  Options options;
  options.targets = 2;
  // A target count of 2 makes the last two columns, c and d, the targets. Both inputs and targets
  // are stored row by row.
  const Dataset data = select(options, table_of("a,b,c,d\n1,2,3,4\n5,6,7,8\n"));
  EXPECT_EQ(data.input_names, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(data.target_names, (std::vector<std::string>{"c", "d"}));
  EXPECT_EQ(data.inputs, (std::vector<double>{1, 2, 5, 6}));
  EXPECT_EQ(data.targets, (std::vector<double>{3, 4, 7, 8}));
  EXPECT_EQ(data.rows, 2u);
  EXPECT_EQ(data.description, "t.csv (2 rows, 4 columns, with a header)");
  EXPECT_EQ(data.name, "t.csv");
}

TEST(SelectColumns, RefusesTargetsThatLeaveNoInput) {
  Options options;
  options.targets = 2;
  // Two targets out of two columns leave no input.
  EXPECT_THROW(select(options, table_of("a,b\n1,2\n3,4\n")), InputError);
}

TEST(SelectColumns, TheOptionsNameTheColumnsAndTheTableIsKeptForOutput) {
  Options options;
  options.target_columns = {"y"};
  options.input_columns = {"a"};
  options.time_column = "day";
  options.output_path = "out.csv";
  RowSource source;
  const Dataset data =
      select_columns(options, table_of("day,a,b,y\nmon,1,2,3\ntue,4,5,6\n"), source);
  EXPECT_EQ(data.inputs, (std::vector<double>{1, 4}));
  EXPECT_EQ(data.row_labels, (std::vector<std::string>{"mon", "tue"}));
  // The columns are zero-based and listed as day then a; the target y is not among them. The rows
  // are the table rows each dataset row came from.
  EXPECT_EQ(source.columns, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(source.rows, (std::vector<std::size_t>{0, 1}));
  ASSERT_NE(source.table, nullptr);
  // With an output path, the table is kept so that its cells can be written back: row 1, column 0
  // is "tue".
  EXPECT_EQ(source.table->text(1, 0), "tue");
  // Without --output the table is not kept.
  options.output_path.clear();
  RowSource none;
  select_columns(options, table_of("day,a,b,y\nmon,1,2,3\n"), none);
  EXPECT_EQ(none.table, nullptr);
}

TEST(SelectColumns, RefusesOptionsThatContradictEachOther) {
  Options options;
  options.horizon = 3;
  // A horizon without lags is refused.
  EXPECT_THROW(select(options, table_of("a,b\n1,2\n")), InputError);
  options = {};
  options.targets = 2;
  options.target_columns = {"a"};
  // A target count together with target names is refused.
  EXPECT_THROW(select(options, table_of("a,b,c\n1,2,3\n")), InputError);
  // The built-in series has its own columns.
  options = {};
  options.lags = {1};
  // Empty loaded data has no table, so lags, which need table columns, are refused.
  EXPECT_THROW(select(options, LoadedData{}), InputError);
}

TEST(SelectColumns, TheBuiltInSeriesAsItIs) {
  LoadedData loaded;
  loaded.series.rows = 3;
  loaded.series.input_names = {"x"};
  loaded.series.target_names = {"y"};
  loaded.series.inputs = {1, 2, 3};
  loaded.series.targets = {2, 3, 4};
  loaded.series.current_values = {1, 2, 3};
  // Without a table, the loaded series passes through unchanged.
  const Dataset data = select(Options{}, loaded);
  EXPECT_EQ(data.targets, loaded.series.targets);
  EXPECT_EQ(data.current_values, loaded.series.current_values);
}

// Only names are set; the input and output widths below come from how many there are.
Dataset data_of_widths(std::size_t in, std::size_t out) {
  Dataset data;
  data.input_names.assign(in, "x");
  data.target_names.assign(out, "y");
  return data;
}

TEST(SelectLayers, GivenOrDefault) {
  Options options;
  // With no layers given, the default layers are used; given layers are used as they are.
  EXPECT_EQ(select_layers(options, data_of_widths(2, 1), {}), default_layers());
  options.layers = {{3, act("relu")}};
  EXPECT_EQ(select_layers(options, data_of_widths(2, 1), {}), options.layers);
}

TEST(SelectLayers, TheLoadedNetworksWhenItFitsTheData) {
  Options options;
  options.load_path = "w.json";
  LoadedModel loaded;
  loaded.path = "w.json";
  loaded.inputs = 2;
  loaded.outputs = 1;
  loaded.layers = {{3, act("lee")}};
  // The loaded network takes 2 inputs and gives 1 output, which matches the data, so its layers
  // are used. Repeating them in the options is also accepted.
  EXPECT_EQ(select_layers(options, data_of_widths(2, 1), loaded), loaded.layers);
  options.layers = loaded.layers;
  EXPECT_EQ(select_layers(options, data_of_widths(2, 1), loaded), loaded.layers);

  options.layers = {{4, act("lee")}};
  // Layers that differ from the loaded ones, 4 units against 3, are refused.
  EXPECT_THROW(select_layers(options, data_of_widths(2, 1), loaded), InputError);
  options.layers.clear();
  // A loaded network whose widths do not match the data is refused, whether inputs (3 against 2)
  // or outputs (2 against 1) differ.
  EXPECT_THROW(select_layers(options, data_of_widths(3, 1), loaded), InputError);
  EXPECT_THROW(select_layers(options, data_of_widths(2, 2), loaded), InputError);
}

TEST(SelectLoss, SquaredErrorUnlessTheSoftmaxIsAskedForClasses) {
  Dataset classes = data_of_widths(2, 3);
  classes.class_names = {"a", "b", "c"};
  Options options;
  // Squared error is used even for classes unless the softmax is asked for.
  EXPECT_EQ(select_loss(options, classes, {}), OSCNET_LOSS_SQUARED_ERROR);
  EXPECT_EQ(select_loss(options, data_of_widths(2, 3), {}), OSCNET_LOSS_SQUARED_ERROR);
  options.loss = OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY;
  EXPECT_EQ(select_loss(options, classes, {}), OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY);
  // The softmax's targets are one class a row.
  options.loss = OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY;
  // Without class names, three targets are not one class per row, so the softmax is refused.
  EXPECT_THROW(select_loss(options, data_of_widths(2, 3), {}), InputError);
}

TEST(SelectLoss, TheLoadedNetworksUnlessContradicted) {
  Dataset classes = data_of_widths(2, 2);
  classes.class_names = {"a", "b"};
  LoadedModel loaded;
  loaded.path = "w.json";
  loaded.loss = OSCNET_LOSS_SQUARED_ERROR;
  Options options;
  // With no loss given, the loaded network's loss is used.
  EXPECT_EQ(select_loss(options, classes, loaded), OSCNET_LOSS_SQUARED_ERROR);
  options.loss = OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY;
  // A loss given in the options that differs from the loaded one is refused.
  EXPECT_THROW(select_loss(options, classes, loaded), InputError);
  loaded.loss = OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY;
  EXPECT_EQ(select_loss(options, classes, loaded), OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY);
  options.loss.reset();
  // The loaded softmax is refused for data without class names.
  EXPECT_THROW(select_loss(options, data_of_widths(2, 2), loaded), InputError);
}

}  // namespace
}  // namespace trainer
