#include "trainer/running/train_runs.h"

#include <climits>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "trainer/input/input_error.h"
#include "trainer/input/model_file.h"
#include "trainer/output/progress.h"
#include "trainer/output/runs_progress.h"
#include "trainer/running/evaluate.h"
#include "trainer/running/fit_settings.h"
#include "trainer/running/parallel_runs.h"
#include "trainer/running/run_network.h"
#include "trainer/running/training_failed.h"

namespace trainer {
namespace {

// What the progress callback of one fit works with. Nothing may leave the callback by an
// exception, which would cross the library's C boundary: what throws is kept, the fit stopped,
// and the exception thrown again once the fit has returned.
struct FitWatch {
  const RunState& state;
  const Network& fitted;
  Network* test_monitor;  // null unless the test loss is tracked
  const EpochHook& hook;
  RunResult& result;
  std::exception_ptr failure;

  // Records a whole epoch; false when the run is to stop.
  bool epoch_done(int epoch, double loss, double validation) {
    result.training_loss.push_back(loss);
    if (state.validation_rows() > 0) result.validation_loss.push_back(validation);
    if (test_monitor != nullptr) {
      // The weights as the fit would end with them, in the data's units.
      test_monitor->set_params(fitted.params());
      result.test_loss.push_back(
          mean_loss(predictions(*test_monitor, state, state.test_start(), state.test_rows()), state,
                    state.test_start(), state.test_rows()));
    }
    return hook(epoch, loss, validation);
  }
};

int OSCNET_CALL told_progress(void* user, int epoch, int rows_done, double loss,
                              double validation) {
  FitWatch& watch = *static_cast<FitWatch*>(user);
  try {
    // Within an epoch the callback comes with fewer rows done, every few thousand rows.
    const bool whole = static_cast<std::size_t>(rows_done) == watch.state.training_rows();
    return whole && !watch.epoch_done(epoch, loss, validation) ? 1 : 0;
  } catch (...) {
    watch.failure = std::current_exception();
    return 1;
  }
}

// "training diverged: ...; try a smaller --lr", from the library's message.
std::string divergence_message() {
  std::string message = library_message();
  const std::string library_hint = "a smaller learning rate";
  if (const auto at = message.rfind(library_hint); at != std::string::npos) {
    message.replace(at, library_hint.size(), "a smaller --lr");
  }
  return message;
}

// Trains `network` on the training and validation rows through oscnet_fit, into `result`.
void fit(Network& network, const RunState& state, std::uint32_t seed, bool track_test,
         const EpochHook& hook, RunResult& result) {
  if (fitted_rows(state) > static_cast<std::size_t>(INT_MAX)) {
    throw InputError(std::to_string(fitted_rows(state)) +
                     " rows to train on are more than the library takes at once");
  }
  std::optional<Network> test_monitor;
  if (track_test && state.test_rows() > 0) {
    test_monitor.emplace(make_network(state, seed, network.params()));
  }
  FitWatch watch{state, network, test_monitor ? &*test_monitor : nullptr, hook, result, nullptr};
  const std::string options = fit_options_text(state, seed);
  const int status =
      oscnet_fit(network.handle(), state.data.inputs.data(), state.data.targets.data(),
                 static_cast<int>(fitted_rows(state)), options.c_str(), told_progress, &watch);
  const std::string message =
      status == OSCNET_ERROR_DIVERGED ? divergence_message() : library_message();
  if (watch.failure) std::rethrow_exception(watch.failure);
  if (status == OSCNET_ERROR_DIVERGED) throw TrainingFailed(message);
  if (status == OSCNET_ERROR_MEMORY) {
    throw OutOfMemory("out of memory training a network of " + describe_layout(network.layout()) +
                      ": " + message);
  }
  if (status != OSCNET_OK) throw std::runtime_error("the library refused to train: " + message);
  oscnet_fit_report report{};
  oscnet_fit_report_of(network.handle(), &report);
  result.epochs_run = report.epochs;
  result.stopped = report.stopped;
  result.best_epoch = report.best_epoch;
  result.best_validation_loss = report.validation_loss;
}

}  // namespace

RunResult train_run(const RunState& state, std::uint32_t seed, bool track_test,
                    const EpochHook& hook) {
  Network network = state.loaded.empty()
                        ? Network(static_cast<int>(state.in()), static_cast<int>(state.out()),
                                  state.layers, seed, state.loss)
                        : network_of(state.loaded, seed);
  RunResult result;
  if (state.epochs > 0) fit(network, state, seed, track_test, hook, result);
  result.params = network.params();
  const Outcome outcome = evaluate(state, seed, result.params);
  result.figures.seed = seed;
  result.figures.training =
      error_figures(outcome.training_predicted, outcome.training_truth, state.out());
  result.figures.test = error_figures(outcome.test_predicted, outcome.test_truth, state.out());
  result.figures.training_loss = outcome.training_loss;
  // Runs are compared by the loss that chose their epoch.
  if (result.best_epoch > 0) result.figures.validation_loss = result.best_validation_loss;
  return result;
}

std::vector<RunResult> train_runs(const RunState& state, bool track_test) {
  const std::size_t count = state.runs();
  const ProgressStyle style = progress_style_for(stderr, state.options.quiet);
  std::vector<RunResult> results(count);
  if (count == 1) {
    Progress progress(style, stderr, state.epochs);
    try {
      results[0] = train_run(state, state.seed(0), track_test,
                             [&](int epoch, double loss, double validation) {
                               progress.epoch_done(epoch, loss, validation);
                               return true;
                             });
    } catch (...) {
      progress.finish();
      throw;
    }
    progress.finish();
    return results;
  }
  ParallelRuns parallel(count, thread_count(static_cast<unsigned>(state.options.jobs), count));
  RunsProgress progress(style, stderr, count, state.epochs);
  try {
    parallel.run([&](std::size_t index) {
      const std::uint32_t seed = state.seed(index);
      try {
        results[index] = train_run(state, seed, track_test, [&](int, double, double) {
          progress.epoch_done();
          return !parallel.abandoned(index);
        });
        // The epochs a run stopped early skipped are done with, for the share of all epochs.
        for (auto e = results[index].training_loss.size();
             e < static_cast<std::size_t>(state.epochs); ++e) {
          progress.epoch_done();
        }
      } catch (const TrainingFailed& error) {
        throw TrainingFailed("seed " + std::to_string(seed) + ": " + error.what());
      }
      progress.run_done();
    });
  } catch (...) {
    progress.finish();
    throw;
  }
  progress.finish();
  return results;
}

}  // namespace trainer
