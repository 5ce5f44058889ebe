#ifndef OSCNET_TRAINER_RUNNING_TRAIN_RUNS_H
#define OSCNET_TRAINER_RUNNING_TRAIN_RUNS_H

#include <cstdint>
#include <functional>
#include <vector>

#include "oscnet.h"
#include "trainer/data/run_state.h"
#include "trainer/output/run_summary.h"

namespace trainer {

/// Told of each finished epoch, its training loss and its validation loss (not-a-number
/// without validation rows); returns false when the run's outcome is no longer wanted and it
/// may stop.
using EpochHook = std::function<bool(int epoch, double loss, double validation_loss)>;

/// What one run reached.
struct RunResult {
  RunFigures figures;
  std::vector<double> params;           ///< kept, in the data's units
  std::vector<double> training_loss;    ///< per whole epoch run
  std::vector<double> validation_loss;  ///< per whole epoch run, with validation rows
  std::vector<double> test_loss;        ///< per whole epoch run, when asked for
  /// With validation rows: the epoch whose weights are kept (from 1), else 0; and its
  /// validation loss.
  int best_epoch = 0;
  double best_validation_loss = 0.0;
  int epochs_run = 0;  ///< the last in part when the run was stopped within it
  /// How the fit ended: OSCNET_FIT_COMPLETED, _EARLY_STOP or _STOPPED (a hook asked to stop).
  int stopped = OSCNET_FIT_COMPLETED;
};

/// One run: a network made with `seed` (or the loaded one, seeded so), trained by oscnet_fit on
/// the training and validation rows for the state's epochs, and evaluated. The fit keeps the
/// weights of the best validation epoch and stops after --patience epochs without a better one;
/// `hook` is told of each epoch. With `track_test` the loss on the test rows is measured after
/// each epoch, on a network of its own. Throws TrainingFailed when a loss diverges, OutOfMemory
/// when memory runs out.
RunResult train_run(const RunState& state, std::uint32_t seed, bool track_test,
                    const EpochHook& hook);

/// Every run, each on its own network, on up to --jobs threads, with their progress on
/// standard error. A single run shows its epochs; several show one combined progress.
/// `track_test` records each epoch's test loss.
std::vector<RunResult> train_runs(const RunState& state, bool track_test);

}  // namespace trainer

#endif
