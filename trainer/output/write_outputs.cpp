/*
 * Checks, before training, that no output path names an input or another output and that each
 * output can be written. After training it writes the requested outputs in a fixed order: the kept
 * run's weights, an SVG plot, then a CSV of predictions. The plot and the predictions both use the
 * test rows when any are held out, and the training rows otherwise, so the two files describe the
 * same rows. Plot and predictions go through write_file_atomically, and each file is named on the
 * given stream once written.
 */
#include "trainer/output/write_outputs.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/json_writer.h"
#include "trainer/input/input_error.h"
#include "trainer/output/counted.h"
#include "trainer/output/output_files.h"
#include "trainer/output/run_report.h"
#include "trainer/output/shortened.h"
#include "trainer/output/svg_plot.h"
#include "trainer/running/run_network.h"

namespace trainer {
namespace {

// True when the two paths name one file, existing or not.
bool same_file(const std::string& a, const std::string& b) {
  namespace fs = std::filesystem;
  // Filesystem errors are reported through this code instead of thrown, so a path that cannot be
  // inspected gives false or an empty path rather than aborting the check.
  std::error_code error;
  // When both files exist, equivalent compares the files themselves, so two spellings of one file
  // or hard links match; otherwise the absolute, normalized paths are compared, so "out/../a.csv"
  // and "a.csv" in the same directory match even before either exists.
  if (fs::exists(a, error) && fs::exists(b, error)) return fs::equivalent(a, b, error);
  return fs::weakly_canonical(fs::absolute(a), error) ==
         fs::weakly_canonical(fs::absolute(b), error);
}

// Throws on the first clash found, so the order of the calls below decides which message the user
// sees.
void check_paths(const Options& options) {
  // Pairs each input path with its option name, so --plot and --output are each checked against
  // both --data and --load.
  const std::pair<const std::string*, const char*> inputs[] = {{&options.data_path, "--data"},
                                                               {&options.load_path, "--load"}};
  const auto refuse_clash = [&](const std::string& output, const char* output_option,
                                const std::string& other, const char* other_option) {
    // Standard input is no file to overwrite.
    if (&other == &options.data_path && other == "-") return;
    // An empty path is an option not given and is never compared.
    if (!output.empty() && !other.empty() && same_file(output, other)) {
      throw InputError(std::string(output_option) + " " + output + " is the file given to " +
                       other_option + "; writing it would destroy that");
    }
  };
  // --save is never compared with --load: saving over the loaded weights is allowed.
  refuse_clash(options.save_path, "--save", options.data_path, "--data");
  refuse_clash(options.save_path, "--save", options.predict_path, "--predict");
  for (const auto& [path, option] : inputs) {
    refuse_clash(options.plot_path, "--plot", *path, option);
    refuse_clash(options.output_path, "--output", *path, option);
  }
  refuse_clash(options.plot_path, "--plot", options.predict_path, "--predict");
  refuse_clash(options.output_path, "--output", options.predict_path, "--predict");
  refuse_clash(options.plot_path, "--plot", options.save_path, "--save");
  refuse_clash(options.output_path, "--output", options.save_path, "--save");
  // Together with the lines above, every pair of outputs is compared exactly once.
  refuse_clash(options.output_path, "--output", options.plot_path, "--plot");
}

void save_model(std::FILE* out, const RunState& state, const RunResult& run) {
  // A fresh network is rebuilt from the kept run's seed and weights, and the column names are
  // attached so the saved file carries them.
  Network network = make_network(state, run.figures.seed, run.params);
  network.set_names(OSCNET_NAMES_INPUTS, state.data.input_names);
  network.set_names(OSCNET_NAMES_TARGETS, state.data.target_names);
  network.set_names(OSCNET_NAMES_CLASSES, state.data.class_names);
  network.save(state.options.save_path);
  std::fprintf(out, "weights saved to %s (they work on the data's own units)\n",
               state.options.save_path.c_str());
}

void write_plot(std::FILE* out, const RunState& state, const RunResult& run,
                const Outcome& outcome) {
  // Test rows take priority; without them, the training rows are shown.
  const bool test = state.test_rows() > 0;
  PlotData plot;
  plot.training_loss = run.training_loss;
  plot.test_loss = run.test_loss;
  plot.validation_loss = run.validation_loss;
  plot.best_epoch = run.best_epoch;
  plot.title = "oscnet-train: " + shortened(state.data.name, 50);
  plot.target_names = state.data.target_names;
  plot.rows_label = test ? "test rows" : "training rows";
  plot.truth = test ? outcome.test_truth : outcome.training_truth;
  plot.predicted = test ? outcome.test_predicted : outcome.training_predicted;
  const Dataset& data = state.data;
  // Labels are used only when the data has exactly one per row; the slice then starts where the
  // plotted rows start, e.g. 100 rows with test_start 80 and 20 test rows gives labels 80 to 99.
  if (data.row_labels.size() == data.rows) {
    const auto first =
        data.row_labels.begin() + static_cast<std::ptrdiff_t>(test ? state.test_start() : 0);
    plot.row_labels.assign(first, first + static_cast<std::ptrdiff_t>(
                                              test ? state.test_rows() : state.training_rows()));
  }
  // A confusion table is added only for a classification, that is, when the data has class names.
  if (!data.class_names.empty()) {
    plot.class_names = data.class_names;
    plot.confusion = classification_of(state, outcome).confusion;
  }
  write_file_atomically(state.options.plot_path, render_svg(plot));
  std::fprintf(out, "plot written to %s\n", state.options.plot_path.c_str());
}

// Picks the rows the same way as write_plot, so the CSV and the plot show the same rows.
void write_predictions(std::FILE* out, const RunState& state, const Outcome& outcome) {
  const bool test = state.test_rows() > 0;
  const std::size_t first = test ? state.test_start() : 0;
  const std::size_t rows = test ? state.test_rows() : state.training_rows();
  const PredictionsTable table =
      predictions_table(state.data, state.source, first, rows,
                        test ? outcome.test_predicted : outcome.training_predicted,
                        test ? outcome.test_truth : outcome.training_truth);
  write_file_atomically(state.options.output_path, predictions_csv(table));
  std::fprintf(out, "predictions of %s written to %s\n",
               counted(rows, test ? "test row" : "training row").c_str(),
               state.options.output_path.c_str());
}

}  // namespace

// `predicted` and `truth` are taken by value and moved in. The given_cell lambdas capture `data`
// or `source` by reference, so the table must not outlive them.
PredictionsTable predictions_table(const Dataset& data, const RowSource& source, std::size_t first,
                                   std::size_t rows, std::vector<double> predicted,
                                   std::vector<double> truth) {
  PredictionsTable table;
  table.rows = rows;
  table.predicted = std::move(predicted);
  table.truth = std::move(truth);
  table.target_names = data.target_names;
  table.class_names = data.class_names;
  table.label_name = source.label_name.empty() ? "class" : source.label_name;
  // With a source table, the cells are the original text of the chosen columns; source.rows maps
  // the data's row first + row to its row in that table. Otherwise the numeric inputs are
  // formatted.
  if (source.table) {
    for (const std::size_t c : source.columns) {
      table.given_names.push_back(source.table->column_names[c]);
    }
    table.given_cell = [&source, first](std::size_t row, std::size_t column) {
      return std::string(source.table->text(source.rows[first + row], source.columns[column]));
    };
  } else {
    table.given_names = data.input_names;
    table.given_cell = [&data, first](std::size_t row, std::size_t column) {
      return oscnet::format_double(data.input_row(first + row)[column]);
    };
  }
  return table;
}

void check_outputs(const Options& options) {
  // The clash checks run before any writability check, so a clash is reported even when the file
  // is also unwritable.
  check_paths(options);
  if (!options.plot_path.empty()) check_writable(options.plot_path, "--plot");
  if (!options.save_path.empty()) check_writable(options.save_path, "--save");
  if (!options.output_path.empty()) check_writable(options.output_path, "--output");
}

void write_outputs(std::FILE* out, const RunState& state, const RunResult& run,
                   const Outcome& outcome) {
  const Options& options = state.options;
  // Weights first: a plot is of no use without the network it shows.
  if (!options.save_path.empty() || !options.plot_path.empty() || !options.output_path.empty()) {
    // The blank line separates the outputs from earlier text and is printed only when at least one
    // output was asked for.
    std::fprintf(out, "\n");
  }
  if (!options.save_path.empty()) save_model(out, state, run);
  if (!options.plot_path.empty()) write_plot(out, state, run, outcome);
  if (!options.output_path.empty()) write_predictions(out, state, outcome);
}

}  // namespace trainer
