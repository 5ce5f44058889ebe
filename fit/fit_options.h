#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace oscnet {

/// How validation rows are chosen from the rows a fit is given.
enum class ValidationSplit { random, tail };

/// How each column is brought to the network's range while it trains.
enum class ColumnScale { minmax, standard, none };

/// What oscnet_fit does, from its text of name=value pairs. The defaults are oscnet-train's.
struct FitOptions {
  int epochs = 4000;
  double learning_rate = 0.001;
  int optimizer = 0;  ///< a rule code: gradient descent
  bool shuffle = true;
  std::uint32_t seed = 0;  ///< the network's own seed unless the text gives one
  double validation_fraction = 0.2;
  ValidationSplit validation_split = ValidationSplit::random;
  int patience = 500;
  ColumnScale scale = ColumnScale::minmax;
  int iterations = 1;  ///< steps per batch and epoch
  int batch_size = 1;  ///< rows per step
};

/// Reads `text`: name=value pairs separated by spaces (tabs and newlines count as spaces), over
/// `defaults`. Names: epochs, learning_rate, optimizer (a rule's name), shuffle (true, false, 1
/// or 0), seed, validation_fraction, validation_split (random or tail), patience, scale (minmax,
/// standard or none), iterations, batch_size. Returns false, with `message` naming the pair, for an
/// unknown name, a pair without "=", a value out of range or malformed, and a name given twice.
bool parse_fit_options(std::string_view text, const FitOptions& defaults, FitOptions& options,
                       std::string& message);

}  // namespace oscnet
