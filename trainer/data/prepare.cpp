/*
 * Gathers everything a training run needs into one RunState, in an order where each step can use
 * what the earlier steps produced.
 */
#include "trainer/data/prepare.h"

#include <new>
#include <string>

#include "trainer/command_line/option_defaults.h"
#include "trainer/data/select.h"
#include "trainer/data/split.h"
#include "trainer/input/load_data.h"
#include "trainer/running/network_handle.h"

namespace trainer {

RunState prepare_run(const Options& options) {
  try {
    RunState state;
    state.options = options;
    state.data = select_columns(options, load_data(options), state.source);
    state.loaded = load_model(options);
    // The layers and the loss are chosen after both the data and any loaded model are read, since
    // each may take its default from either.
    state.layers = select_layers(options, state.data, state.loaded);
    state.loss = select_loss(options, state.data, state.loaded);
    state.epochs = epochs_for(options);
    state.split =
        split_rows(state.data, test_fraction_for(options), validation_fraction_for(options),
                   options.validation_fraction.has_value(), split_choice_for(options, state.data),
                   options.seed);
    // The rows are arranged only after the split, which decides where each row goes.
    arrange_rows(state.data, state.source, state.split);
    return state;
  } catch (const std::bad_alloc&) {
    std::string what = options.data_path.empty() ? "the built-in series" : options.data_path;
    if (!options.load_path.empty()) what += " and " + options.load_path;
    throw OutOfMemory("out of memory reading " + what);
  }
}

}  // namespace trainer
