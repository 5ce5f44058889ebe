// The write step: outputs that would destroy inputs refused, and saved weights that predict on
// the data's own units what the kept run predicted.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/trainer/activation_codes.h"
#include "tests/trainer/data/made_up_state.h"
#include "trainer/input/input_error.h"
#include "trainer/input/input_limits.h"
#include "trainer/input/model_file.h"
#include "trainer/output/write_outputs.h"
#include "trainer/running/network_handle.h"
#include "trainer/running/run_network.h"

namespace trainer {
namespace {

// The data file is never created here, so check_outputs only compares paths and checks that the
// target directory exists; it does not require the data file itself to exist.
TEST(CheckOutputs, RefusesToOverwriteTheDataOrWriteTwiceToAFile) {
  const std::string data = ::testing::TempDir() + "/write_test_data.csv";
  Options options;
  options.data_path = data;
  options.save_path = data;
  EXPECT_THROW(check_outputs(options), InputError);
  options.save_path = ::testing::TempDir() + "/write_test.json";
  // A plot path equal to the save path is refused just as a save path equal to the data path is.
  options.plot_path = options.save_path;
  EXPECT_THROW(check_outputs(options), InputError);
  options.plot_path = ::testing::TempDir() + "/write_test.svg";
  EXPECT_NO_THROW(check_outputs(options));
  options.plot_path = ::testing::TempDir() + "/no such directory/write_test.svg";
  EXPECT_THROW(check_outputs(options), InputError);
}

TEST(WriteOutputs, SavedWeightsPredictInTheDatasUnitsWhateverTheScaling) {
  for (const ScaleChoice scaling :
       {ScaleChoice::minmax, ScaleChoice::standard, ScaleChoice::none}) {
    Options options;
    options.epochs = 10;
    options.quiet = true;
    options.scaling = scaling;
    // With no scaling the targets stay near 500, so a much smaller learning rate is used for that
    // case.
    options.learning_rate = scaling == ScaleChoice::none ? 1e-6 : 0.01;
    options.validation_fraction = 0.2;
    options.split = SplitChoice::random;
    options.save_path = ::testing::TempDir() + "/write_test_saved.json";
    options.layers = {{5, act("tanh")}, {3, act("sigmoid")}};
    // Targets far from [-1, 1], so that an unfolded scaling could not pass.
    Dataset data = smooth_data(30);
    for (double& target : data.targets) target = 500 + 40 * target;
    const RunState state = made_up_state(data, options);
    // Seed 1 again, with a callback that returns true after every epoch.
    const RunResult run = train_run(state, 1, false, [](int, double, double) { return true; });
    const Outcome outcome = evaluate(state, 1, run.params);

    // printed collects everything write_outputs writes to `out`; only the save line is expected,
    // since no plot path is set.
    const std::string text =
        printed([&](std::FILE* out) { write_outputs(out, state, run, outcome); });
    EXPECT_EQ(text,
              "\nweights saved to " + options.save_path + " (they work on the data's own units)\n");
    const LoadedModel saved = read_model(options.save_path, kDefaultMaxWeightsFileSize);
    // The saved file is removed as soon as it has been read, so the next scaling case writes a
    // fresh file.
    std::remove(options.save_path.c_str());
    EXPECT_EQ(saved.layers, options.layers);
    EXPECT_EQ(saved.input_names, state.data.input_names);
    EXPECT_EQ(saved.target_names, state.data.target_names);
    // The network is built with seed 1, the same seed evaluate was given.
    Network network = network_of(saved, 1);
    std::vector<double> predicted(state.test_rows());
    // The test rows go in as they are in the data, with no scaling step in the test, and must
    // match the kept run's test predictions exactly, for every one of the three scalings.
    network.predict_rows(state.data.input_row(state.test_start()), state.test_rows(),
                         predicted.data());
    ASSERT_EQ(predicted.size(), outcome.test_predicted.size());
    for (std::size_t r = 0; r < predicted.size(); ++r) {
      EXPECT_EQ(predicted[r], outcome.test_predicted[r])
          << "row " << r << ", scaling " << static_cast<int>(scaling);
    }
  }
}

TEST(WriteOutputs, NothingAskedNothingWritten) {
  const RunState state = made_up_state(smooth_data(10));
  const RunResult run;
  // Zero weights sized by the layout; with no save or plot path, write_outputs is expected to
  // print nothing.
  const Outcome outcome = evaluate(state, 1, std::vector<double>(layout_of(state).count(), 0.0));
  EXPECT_EQ(printed([&](std::FILE* out) { write_outputs(out, state, run, outcome); }), "");
}

std::string read_file(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  EXPECT_NE(file, nullptr) << path;
  std::string text;
  if (file == nullptr) return text;
  for (int c = std::fgetc(file); c != EOF; c = std::fgetc(file)) text += static_cast<char>(c);
  std::fclose(file);
  return text;
}

TEST(WriteOutputs, ThePlotLabelsTheTestRowsWithTheirOwnLabels) {
  Options options;
  options.plot_path = ::testing::TempDir() + "/write_test_labels.svg";
  Dataset data = smooth_data(30);
  for (std::size_t r = 0; r < data.rows; ++r) data.row_labels.push_back("t" + std::to_string(r));
  const RunState state = made_up_state(data, options);
  const RunResult run;
  const Outcome outcome = evaluate(state, 1, std::vector<double>(layout_of(state).count(), 0.0));
  printed([&](std::FILE* out) { write_outputs(out, state, run, outcome); });
  const std::string svg = read_file(options.plot_path);
  std::remove(options.plot_path.c_str());
  // The test rows are the last 6: t24 to t29.
  EXPECT_NE(svg.find(">t24</text>"), std::string::npos);
  EXPECT_NE(svg.find(">t29</text>"), std::string::npos);
  // Row t23 is a training row, so its label must not appear on the plot.
  EXPECT_EQ(svg.find(">t23</text>"), std::string::npos);
}

TEST(WriteOutputs, AClassificationsPlotShowsTheTestRowsConfusionMatrix) {
  Options options;
  options.plot_path = ::testing::TempDir() + "/write_test_classes.svg";
  options.test_fraction = 0.5;
  // Four rows with one input and two one-hot targets; a test fraction of 0.5 makes the last two
  // rows, both class 1 (birds), the test rows.
  Dataset data = made_up_data(1, 2, {0, 1, 2, 3}, {1, 0, 0, 1, 0, 1, 0, 1});
  data.class_names = {"cats & dogs", "birds"};
  const RunState state = made_up_state(data, options);
  Outcome outcome;
  // The outcome is filled in by hand rather than by evaluate; test predictions 0.7/0.3 pick class
  // 0 and 0.1/0.9 pick class 1.
  outcome.training_truth = {1, 0, 0, 1};
  outcome.test_truth = {0, 1, 0, 1};
  outcome.training_predicted = {1, 0, 0, 1};
  outcome.test_predicted = {0.7, 0.3, 0.1, 0.9};
  const RunResult run;
  printed([&](std::FILE* out) { write_outputs(out, state, run, outcome); });
  const std::string svg = read_file(options.plot_path);
  std::remove(options.plot_path.c_str());
  EXPECT_NE(svg.find("Confusion matrix, test rows"), std::string::npos);
  // The ampersand in the class name is written as &amp; in the plot.
  EXPECT_NE(svg.find(">cats &amp; dogs</text>"), std::string::npos);
  // Both test rows are birds, one called cats & dogs: counts 0, 0 in the first row, 1, 1 in the
  // second, in that order.
  std::vector<std::string> counts;
  // Each count is the text between the '>' that closes its tag and the next '<'.
  for (std::size_t at = svg.find("class=\"count\""); at != std::string::npos;
       at = svg.find("class=\"count\"", at + 1)) {
    const std::size_t start = svg.find('>', at) + 1;
    counts.push_back(svg.substr(start, svg.find('<', start) - start));
  }
  EXPECT_EQ(counts, (std::vector<std::string>{"0", "0", "1", "1"}));
}

}  // namespace
}  // namespace trainer
