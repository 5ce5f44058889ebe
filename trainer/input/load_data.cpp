/*
 * Turns --data and --load into what training works on. Without --data it gives the built-in
 * Mackey-Glass series. With --data it gives a CSV table, read within the size and line limits,
 * together with a short name and a description that counts its rows and columns. load_model reads
 * a model file within its own default size limit.
 */
#include "trainer/input/load_data.h"

#include <filesystem>

#include "trainer/input/input_error.h"
#include "trainer/input/input_limits.h"
#include "trainer/input/mackey_glass.h"
#include "trainer/output/counted.h"

namespace trainer {

LoadedData load_data(const Options& options) {
  LoadedData loaded;
  if (options.data_path.empty()) {
    // Only a data file has columns for --targets to count, so any value other than 1 is refused
    // with the built-in series instead of being silently ignored.
    if (options.targets != 1) {
      throw InputError("--targets applies to --data files; the built-in series has one target");
    }
    loaded.series = mackey_glass_dataset();
    loaded.name = loaded.series.name;
    loaded.description = loaded.series.description;
    return loaded;
  }
  InputLimits limits;
  // One --max-file-size option covers both data and weights files; only the defaults differ (1 GiB
  // here, 256 MiB in load_model). A max_line_length of 0 means the option was not given.
  limits.max_file_size = options.max_file_size.value_or(kDefaultMaxDataFileSize);
  if (options.max_line_length > 0) limits.max_line_length = options.max_line_length;
  const bool standard_input = options.data_path == "-";
  const std::string shown = standard_input ? "standard input" : options.data_path;
  loaded.table = read_csv(options.data_path, limits);
  const Table& table = *loaded.table;
  loaded.description = shown + " (" + counted(table.rows(), "row") + ", " +
                       counted(table.columns(), "column") +
                       (table.has_header ? ", with a header" : "") + ")";
  // For a path only the file name is kept, so "runs/prices.csv" becomes "prices.csv", while the
  // description keeps the path as given.
  loaded.name =
      standard_input ? shown : std::filesystem::path(options.data_path).filename().string();
  return loaded;
}

LoadedModel load_model(const Options& options) {
  if (options.load_path.empty()) return {};
  return read_model(options.load_path, options.max_file_size.value_or(kDefaultMaxWeightsFileSize));
}

}  // namespace trainer
