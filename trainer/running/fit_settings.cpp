/*
 * Builds the options text handed to oscnet_fit for one run, writing every option out so that the
 * fit repeats the trainer's settings. Validation rows are passed after the training rows, which is
 * why validation_split=tail is used and the fraction is taken over the fitted rows only.
 */
#include "trainer/running/fit_settings.h"

#include <cstdio>
#include <cstdlib>

#include "oscnet.h"
#include "trainer/command_line/option_defaults.h"

namespace trainer {
namespace {

// The shortest %g text that reads back as exactly `value`.
std::string exact(double value) {
  char text[40];
  // Tries 15, 16, then 17 significant digits; 17 always reads a double back exactly, so the loop
  // ends with text that round-trips, e.g. 0.1 already at 15.
  for (int digits = 15; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, value);
    if (std::strtod(text, nullptr) == value) break;
  }
  return text;
}

const char* scale_name(ScaleChoice choice) {
  switch (choice) {
    case ScaleChoice::standard:
      return "standard";
    case ScaleChoice::none:
      return "none";
    case ScaleChoice::minmax:
      // minmax falls through to the return below, so every enumerator returns a name.
      break;
  }
  return "minmax";
}

}  // namespace

std::size_t fitted_rows(const RunState& state) {
  return state.training_rows() + state.validation_rows();
}

std::string fit_options_text(const RunState& state, std::uint32_t seed) {
  const Options& options = state.options;
  // For example, 80 training and 20 validation rows give 20 / 100 = 0.2; test rows do not count.
  const double validation_fraction =
      static_cast<double>(state.validation_rows()) / static_cast<double>(fitted_rows(state));
  return "epochs=" + std::to_string(state.epochs) +
         " learning_rate=" + exact(options.learning_rate) +
         " optimizer=" + oscnet_optimizer_name(options.optimizer) +
         " shuffle=" + (options.shuffle ? "true" : "false") + " seed=" + std::to_string(seed) +
         " batch_size=" + std::to_string(options.batch_size) +
         " iterations=" + std::to_string(options.iterations) +
         " validation_fraction=" + exact(validation_fraction) + " validation_split=tail" +
         " patience=" + std::to_string(patience_for(options)) +
         " scale=" + scale_name(scale_choice_for(options));
}

}  // namespace trainer
