/*
 * Runs --predict. The options are checked first, then the --load model and the --predict CSV are
 * read. Columns are selected as in training, and the network's outputs are computed on the raw
 * rows. predictions_csv then turns the outputs and the chosen source columns into text. The text
 * goes to `out`, or is written whole to --output. The table is shared with the RowSource through a
 * shared_ptr instead of being owned only by this function's locals.
 */
#include "trainer/output/predicting.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "model/text_excerpt.h"
#include "trainer/data/column_selection.h"
#include "trainer/data/run_state.h"
#include "trainer/data/select.h"
#include "trainer/input/csv_reader.h"
#include "trainer/input/input_error.h"
#include "trainer/input/input_limits.h"
#include "trainer/input/load_data.h"
#include "trainer/output/counted.h"
#include "trainer/output/output_files.h"
#include "trainer/output/predictions_csv.h"
#include "trainer/output/write_outputs.h"
#include "trainer/running/network_handle.h"

namespace trainer {
namespace {

// Rejects options that predicting cannot use before any file is read. A wrong command therefore
// fails before the model or the rows are loaded.
void check_options(const Options& options) {
  if (options.load_path.empty()) {
    throw InputError("--predict needs --load: the network that predicts the rows");
  }
  const std::pair<bool, const char*> refused[] = {
      {!options.data_path.empty(), "--data (the rows to predict are --predict's)"},
      {!options.save_path.empty(), "--save (predicting trains nothing)"},
      {!options.plot_path.empty(), "--plot"},
  };
  for (const auto& [given, option] : refused) {
    if (given) throw InputError(std::string("--predict does not go with ") + option);
  }
  if (options.horizon && options.lags.empty()) {
    throw InputError(
        "--horizon goes with --lags: it says how far ahead of the lags the target lies");
  }
}

// The first name of `wanted` that `given` lacks or has elsewhere, for a message.
std::string first_difference(const std::vector<std::string>& wanted,
                             const std::vector<std::string>& given) {
  // Example: wanted {a, b, c} against given {a, x} gives "b". When given matches wanted
  // throughout, the last wanted name is returned. An empty wanted gives an empty string.
  for (std::size_t i = 0; i < wanted.size(); ++i) {
    if (i >= given.size() || given[i] != wanted[i]) return wanted[i];
  }
  return wanted.empty() ? "" : wanted.back();
}

}  // namespace

void predict_rows(std::FILE* out, const Options& options) {
  check_options(options);
  const LoadedModel loaded = load_model(options);
  InputLimits limits;
  // The file size limit falls back to kDefaultMaxDataFileSize. The line length keeps InputLimits'
  // own default unless a positive --max-line-length is given.
  limits.max_file_size = options.max_file_size.value_or(kDefaultMaxDataFileSize);
  if (options.max_line_length > 0) limits.max_line_length = options.max_line_length;
  const auto kept = std::make_shared<const Table>(read_csv(options.predict_path, limits));
  const Table& table = *kept;

  ColumnRequest request = column_request(options);
  request.predicting = true;
  const bool recorded = !loaded.input_names.empty();
  // Explicit --inputs or --lags take precedence. Otherwise the input names recorded in the model
  // pick the columns, and inputs_recorded_in lets error messages name the file they came from.
  if (recorded && request.inputs.empty() && request.lags.empty()) {
    request.inputs = loaded.input_names;
    request.inputs_recorded_in = options.load_path;
  }
  // A target name containing "(t+" marks a network trained on a lagged series. It is used only to
  // add a hint to a failed selection.
  const bool lagged_network =
      std::any_of(loaded.target_names.begin(), loaded.target_names.end(),
                  [](const std::string& name) { return name.find("(t+") != std::string::npos; });
  Selection selection;
  try {
    selection = select_from_table(table, request);
  } catch (const InputError& error) {
    // The error is passed on unchanged unless the inputs came from the model and the network is
    // lagged.
    if (request.inputs_recorded_in.empty() || !lagged_network) throw;
    throw InputError(std::string(error.what()) +
                     "; the network forecasts a series: give --lags, --horizon and --target as "
                     "in training");
  }
  Dataset& data = selection.data;
  // With lags the input names are built from the series, so they must equal the recorded ones in
  // order. The message names the first recorded name that differs.
  if (recorded && !request.lags.empty() && data.input_names != loaded.input_names) {
    throw InputError(table.name + " gives no input " +
                     oscnet::excerpt(first_difference(loaded.input_names, data.input_names)) +
                     ", which the network of " + options.load_path +
                     " takes; --lags, --target and --inputs choose the series as in training");
  }
  // The width check also catches a mismatch when the model records no input names.
  if (data.input_width() != static_cast<std::size_t>(loaded.inputs)) {
    throw InputError(options.load_path + " holds a network of " +
                     counted(static_cast<std::size_t>(loaded.inputs), "input") + ", but " +
                     table.name + " gives " + counted(data.input_width(), "input column"));
  }
  const auto outputs = static_cast<std::size_t>(loaded.outputs);
  // Class and target names come from the model, not from the rows. Without recorded targets, names
  // are made up: "predicted" for one output, and "predicted 1", "predicted 2" and so on for
  // several.
  data.class_names = loaded.class_names;
  data.target_names = loaded.target_names;
  if (data.target_names.empty()) {
    for (std::size_t k = 0; k < outputs; ++k) {
      data.target_names.push_back(outputs == 1 ? "predicted"
                                               : "predicted " + std::to_string(k + 1));
    }
  }

  // The loaded weights work on the data's own units: no scaling. A softmax network's outputs
  // are its probabilities, and the class is the likeliest.
  Network network = network_of(loaded, options.seed);
  // Holds rows × outputs cells, filled row by row.
  std::vector<double> predicted(data.rows * outputs);
  network.predict_rows(data.inputs.data(), data.rows, predicted.data());

  RowSource source;
  source.rows = std::move(selection.source_rows);
  source.columns = std::move(selection.given_columns);
  // A label column with no name of its own is headed "class".
  source.label_name = selection.label_name.empty() ? "class" : selection.label_name;
  source.table = kept;
  std::string text;
  try {
    // predictions_csv throws InputError for a non-finite output. It is rethrown here, prefixed
    // with the model and data file names.
    text = predictions_csv(predictions_table(data, source, 0, data.rows, std::move(predicted), {}));
  } catch (const InputError& error) {
    throw InputError(options.load_path + " on " + table.name + ": " + error.what());
  }
  // Without --output the CSV itself is printed. With it, the file is replaced whole and only a
  // count line is printed.
  if (options.output_path.empty()) {
    std::fwrite(text.data(), 1, text.size(), out);
    return;
  }
  write_file_atomically(options.output_path, text);
  std::fprintf(out, "predictions of %s written to %s\n", counted(data.rows, "row").c_str(),
               options.output_path.c_str());
}

}  // namespace trainer
