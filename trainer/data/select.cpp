/*
 * Turns the checked options and what was loaded into what a run needs: the dataset's columns, the
 * hidden layers and the loss code. select_columns must come first, since select_layers and
 * select_loss both judge the loaded network against the widths and classes of the dataset it
 * returns. Each throws InputError where an option contradicts the data or the loaded network.
 */
#include "trainer/data/select.h"

#include <memory>
#include <utility>

#include "oscnet.h"
#include "trainer/command_line/option_defaults.h"
#include "trainer/input/input_error.h"
#include "trainer/output/counted.h"

namespace trainer {

ColumnRequest column_request(const Options& options) {
  ColumnRequest request;
  request.targets = options.target_columns;
  request.target_count = static_cast<std::size_t>(options.targets);
  request.inputs = options.input_columns;
  request.lags = options.lags;
  // A missing --horizon is requested as 1; select_columns refuses a --horizon given without
  // --lags.
  request.horizon = options.horizon.value_or(1);
  request.time = options.time_column;
  request.classify = options.classify_column;
  return request;
}

Dataset select_columns(const Options& options, LoadedData loaded, RowSource& source) {
  // No table means the built-in series was loaded: any column option then throws rather than being
  // ignored, and the series is returned with `source` left as it was.
  if (!loaded.table) {
    const bool named = !options.target_columns.empty() || !options.input_columns.empty() ||
                       !options.lags.empty() || options.horizon || !options.time_column.empty() ||
                       !options.classify_column.empty();
    if (named) {
      throw InputError(
          "--target, --inputs, --lags, --horizon, --time and --classify choose the columns of "
          "--data files; the built-in series has its own");
    }
    return std::move(loaded.series);
  }
  if (options.horizon && options.lags.empty()) {
    throw InputError(
        "--horizon goes with --lags: it says how far ahead of the lags the target lies");
  }
  // Naming targets and counting them clash unless the count is 1, e.g. --target y with --targets 2
  // throws.
  if (!options.target_columns.empty() && options.targets != 1) {
    throw InputError("--targets counts the last columns; --target names them: give one of them");
  }
  Selection selection = select_from_table(*loaded.table, column_request(options));
  selection.data.name = std::move(loaded.name);
  source.rows = std::move(selection.source_rows);
  source.columns = std::move(selection.given_columns);
  source.label_name = std::move(selection.label_name);
  // The table is moved into shared ownership only when --output will repeat its columns; otherwise
  // `source` keeps no table.
  if (!options.output_path.empty()) {
    source.table = std::make_shared<const Table>(std::move(*loaded.table));
  }
  return std::move(selection.data);
}

std::vector<HiddenLayer> select_layers(const Options& options, const Dataset& data,
                                       const LoadedModel& loaded) {
  if (loaded.empty()) {
    return options.layers.empty() ? default_layers() : options.layers;
  }
  // A loaded network must have exactly as many inputs and outputs as the data has input and target
  // columns.
  if (static_cast<std::size_t>(loaded.inputs) != data.input_width() ||
      static_cast<std::size_t>(loaded.outputs) != data.target_width()) {
    throw InputError(options.load_path + " holds a network of " +
                     counted(static_cast<std::size_t>(loaded.inputs), "input") + " and " +
                     counted(static_cast<std::size_t>(loaded.outputs), "output") +
                     ", but the data has " + counted(data.input_width(), "input column") + " and " +
                     counted(data.target_width(), "target column"));
  }
  // An empty --layers takes the loaded layers; a given one must equal them exactly.
  if (!options.layers.empty() && options.layers != loaded.layers) {
    throw InputError("--layers " + format_layers(options.layers) + " differs from the layers " +
                     format_layers(loaded.layers) + " in " + options.load_path);
  }
  return loaded.layers;
}

int select_loss(const Options& options, const Dataset& data, const LoadedModel& loaded) {
  const bool classes = !data.class_names.empty();
  int loss = classes ? kClassificationLoss : OSCNET_LOSS_SQUARED_ERROR;
  // The loaded network's loss replaces the default, and --loss may only restate it.
  if (!loaded.empty()) loss = loaded.loss;
  if (options.loss) {
    if (!loaded.empty() && *options.loss != loaded.loss) {
      throw InputError(std::string("--loss ") + oscnet_loss_name(*options.loss) +
                       " differs from the loss " + oscnet_loss_name(loaded.loss) + " of " +
                       loaded.path);
    }
    loss = *options.loss;
  }
  // With no classes and no loaded network the default is the squared error, so the softmax gets
  // here only through --loss or a loaded network; the message names whichever chose it.
  if (loss == OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY && !classes) {
    throw InputError(std::string(loaded.empty() || options.loss
                                     ? "--loss softmax"
                                     : "the softmax network of " + loaded.path) +
                     " needs --classify: its targets are one class per row");
  }
  return loss;
}

}  // namespace trainer
