#ifndef OSCNET_TRAINER_COMMAND_LINE_OPTION_DEFAULTS_H
#define OSCNET_TRAINER_COMMAND_LINE_OPTION_DEFAULTS_H

// What a run does when the command line leaves it open: every such choice of the steps, in one
// place.

#include "oscnet.h"
#include "trainer/command_line/options.h"

namespace trainer {

constexpr double kSeriesTestFraction = 0.5;  // t = 618..1117, the customary split
constexpr double kFileTestFraction = 0.2;
/// The most epochs a run trains for; early stopping usually ends it sooner.
constexpr int kDefaultEpochs = 4000;
/// Of the training rows, held out to choose the epoch whose weights are kept.
constexpr double kValidationFraction = 0.2;
/// The built-in series does not overfit in its epochs, and a validation part would take a
/// fifth of its customary training rows: it trains on all of them.
constexpr double kSeriesValidationFraction = 0.0;
/// Epochs without a better validation loss before training stops.
constexpr int kPatience = 500;
/// What a classification trains on unless --loss says otherwise. The softmax was tried as the
/// default and lost more than an accuracy point on two generated class sets (see
/// docs/trainer-defaults.md), so one-hot targets under the squared error stay.
constexpr int kClassificationLoss = OSCNET_LOSS_SQUARED_ERROR;
constexpr ScaleChoice kDefaultScaling = ScaleChoice::minmax;

/// --epochs, or the default: none with --load (the loaded network is evaluated as it is).
inline int epochs_for(const Options& options) {
  return options.epochs.value_or(options.load_path.empty() ? kDefaultEpochs : 0);
}

/// --patience, or the default.
inline int patience_for(const Options& options) {
  return options.patience.value_or(kPatience);
}

/// --scale, or the default.
inline ScaleChoice scale_choice_for(const Options& options) {
  return options.scaling.value_or(kDefaultScaling);
}

}  // namespace trainer

#endif
