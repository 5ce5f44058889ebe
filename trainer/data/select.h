#ifndef OSCNET_TRAINER_DATA_SELECT_H
#define OSCNET_TRAINER_DATA_SELECT_H

#include <vector>

#include "trainer/command_line/activation.h"
#include "trainer/command_line/options.h"
#include "trainer/data/column_selection.h"
#include "trainer/data/dataset.h"
#include "trainer/data/run_state.h"
#include "trainer/input/load_data.h"
#include "trainer/input/model_file.h"

namespace trainer {

/// The columns the options name (--target, --targets, --inputs, --lags, --horizon, --time,
/// --classify).
ColumnRequest column_request(const Options& options);

/// The rows to learn from: of a table, the columns the options name (see select_from_table);
/// the built-in series as it is. `source` learns where the rows come from, and keeps the table
/// when --output will repeat its columns. Throws InputError for columns that cannot be used.
Dataset select_columns(const Options& options, LoadedData loaded, RowSource& source);

/// The hidden layers to train: --layers, the loaded network's or the default. Throws
/// InputError when the loaded network's widths do not fit the data, or --layers contradicts
/// them.
std::vector<HiddenLayer> select_layers(const Options& options, const Dataset& data,
                                       const LoadedModel& loaded);

/// The library's loss code to train on: --loss, the loaded network's, or the default (the
/// softmax's cross-entropy for classes, else the squared error). Throws InputError for the
/// softmax without classes (its targets are one class per row), and for --loss contradicting the
/// loaded network's.
int select_loss(const Options& options, const Dataset& data, const LoadedModel& loaded);

}  // namespace trainer

#endif
