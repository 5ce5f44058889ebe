/*
 * Trains a network over epochs on scaled copies of the rows and hands back weights that work on
 * the data's own units. Fit::prepare picks the validation rows, derives each column's scaling from
 * the training rows only, stores the scaled rows and sizes every buffer before the first epoch.
 * Fit::run then alternates train_epoch and validation_loss, reports through tell, watches both
 * losses for divergence and keeps the best validation epoch's weights. While it runs, a FoldedView
 * installed by ViewScope makes get_weights show the weights with the scaling folded in.
 * fit_network wraps the fit and puts back the earlier weights on divergence or running out of
 * memory.
 */
#include "fit/fitting.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

#include "fit/column_scaling.h"
#include "fit/divergence_watch.h"
#include "fit/early_stopping.h"
#include "fit/seeded_streams.h"
#include "fit/validation_rows.h"

namespace oscnet {
namespace {

// Stands for a loss that has no value yet: the validation loss mid-epoch, or any validation loss
// when there are no validation rows.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Widths from the input through every layer, taken from the column count of every second
// parameter: an input of 3 and layers of 5 and 2 units give {3, 5, 2}.
WeightLayout layout_of(const Network& network) {
  WeightLayout layout;
  layout.widths.push_back(static_cast<int>(network.input_width()));
  // Each layer's weights are a Variable of width x units: the units are the widths to come.
  for (std::size_t p = 0; p < network.parameters.size(); p += 2) {
    layout.widths.push_back(static_cast<int>(network.parameters[p]->value.cols()));
  }
  return layout;
}

// The rows of one role, scaled and side by side, as the network takes them.
struct ScaledRows {
  std::vector<double> inputs;
  std::vector<double> targets;

  // Row k of the result is rows[k] of the raw data, so positions in inputs and targets index into
  // `rows`, not into the rows the fit was given.
  void fill(const double* raw_inputs, const double* raw_targets,
            const std::vector<std::size_t>& rows, const ColumnScaling& in,
            const ColumnScaling& out) {
    const std::size_t n = in.columns(), m = out.columns();
    inputs.resize(rows.size() * n);
    targets.resize(rows.size() * m);
    for (std::size_t k = 0; k < rows.size(); ++k) {
      in.apply_row(raw_inputs, rows[k], &inputs[k * n]);
      out.apply_row(raw_targets, rows[k], &targets[k * m]);
    }
  }
};

// A row's loss in the data's units, from the network's output and the target in scaled units:
// the squared error divided back by each output's scale, or the softmax's cross-entropy, whose
// targets are never scaled. Probabilities that underflow count as the smallest double.
double row_loss(const double* output, const double* target, const ColumnScaling& scaling,
                bool softmax) {
  double sum = 0.0;
  for (std::size_t j = 0; j < scaling.columns(); ++j) {
    if (softmax) {
      // A zero target adds nothing, and skipping it avoids a 0 times log 0 product.
      if (target[j] != 0.0) {
        sum -= target[j] * std::log(std::max(output[j], std::numeric_limits<double>::denorm_min()));
      }
    } else {
      // For example, a scaled difference of 0.1 with a factor of 0.5 counts as 0.2, or 0.04 once
      // squared.
      const double difference = (output[j] - target[j]) / scaling.factor[j];
      sum += difference * difference;
    }
  }
  return sum;
}

// get_weights() during the host's callback: the weights folded as the fit will fold them.
class FoldedView final : public Network::WeightsView {
 public:
  // It holds references only, so it must not outlive the layout and scalings it was given; Fit
  // owns all three.
  FoldedView(const WeightLayout& layout, const ColumnScaling& in, const ColumnScaling& out)
      : layout_(layout), in_(in), out_(out) {}
  void present(double* weights) const override { fold_scaling(weights, layout_, in_, out_); }

 private:
  const WeightLayout& layout_;
  const ColumnScaling& in_;
  const ColumnScaling& out_;
};

// Puts `view` on the network for as long as it lives.
class ViewScope {
 public:
  // The destructor clears the view on every way out of Fit::run, including the early returns on
  // divergence.
  ViewScope(Network& network, const Network::WeightsView* view) : network_(network) {
    network_.set_weights_view(view);
  }
  ~ViewScope() { network_.set_weights_view(nullptr); }
  ViewScope(const ViewScope&) = delete;
  ViewScope& operator=(const ViewScope&) = delete;

 private:
  Network& network_;
};

// The oscillators' draws of the validation loss: streams of their own, started afresh before
// each epoch's validation so that every epoch meets the same draws, and swapped in for it.
class ValidationDraws {
 public:
  // There is one source per oscillator l, seeded from {seed, kValidationNetwork, l}, so the
  // training draws are never consumed by validation.
  ValidationDraws(Network& network, std::uint32_t seed)
      : units_(network.oscillators()), seed_(seed) {
    for (std::size_t l = 0; l < units_.size(); ++l) {
      std::seed_seq sequence{seed_, static_cast<std::uint32_t>(kValidationNetwork),
                             static_cast<std::uint32_t>(l)};
      sources_.push_back(std::make_unique<LeeDrawSource>(sequence));
    }
  }

  // Each call reseeds every source with the same sequence, so every epoch's validation meets
  // identical draws and the losses compare. The swap back after body returns the training sources
  // to each unit where they stopped.
  template <typename Body>
  void with_draws(Body body) {
    for (std::size_t l = 0; l < units_.size(); ++l) {
      std::seed_seq sequence{seed_, static_cast<std::uint32_t>(kValidationNetwork),
                             static_cast<std::uint32_t>(l)};
      sources_[l]->reseed(sequence);
      units_[l]->draws.swap(sources_[l]);
    }
    body();
    for (std::size_t l = 0; l < units_.size(); ++l) units_[l]->draws.swap(sources_[l]);
  }

 private:
  std::vector<Lee_Osc*> units_;
  std::vector<std::unique_ptr<LeeDrawSource>> sources_;
  std::uint32_t seed_;
};

// One fit, from its checked arguments to its outcome.
class Fit {
 public:
  // The layout and the loss are read once here, so the network's layers and loss must not change
  // while the fit runs.
  Fit(Network& network, const FitOptions& options, const FitProgress& progress)
      : network_(network),
        options_(options),
        progress_(progress),
        layout_(layout_of(network)),
        softmax_(network.loss() == OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY) {}

  int run(const double* inputs, const double* targets, std::size_t row_count, FitOutcome& outcome,
          std::string& message);

 private:
  // Everything the epochs need, made before the first so that running out of memory in it
  // changes nothing.
  bool prepare(const double* inputs, const double* targets, std::size_t row_count,
               std::string& message);
  void scale_columns(const double* inputs, const double* targets);
  // One epoch's training; false when the host stopped it.
  bool train_epoch(int epoch, double& mean_loss);
  // The mean loss per validation row, in the data's units; callable only with validation rows,
  // since draws_ exists only then.
  double validation_loss();
  // Returns false when the host's callback asked for the fit to stop.
  bool tell(int epoch, int rows_done, double training_loss, double validation_loss);

  Network& network_;
  const FitOptions& options_;
  const FitProgress& progress_;
  const WeightLayout layout_;
  const bool softmax_;
  RowRoles roles_;
  ColumnScaling input_scaling_, target_scaling_;
  ScaledRows training_, validation_;
  std::vector<double> validation_outputs_;
  std::vector<double> batch_inputs_, batch_targets_, batch_outputs_;
  // Sized only when there are validation rows; it holds the best epoch's weights as the view
  // presents them.
  std::vector<double> best_weights_;
  // Positions into training_, permuted each epoch when shuffling.
  std::vector<std::size_t> order_;
  std::mt19937 shuffling_;
  std::unique_ptr<ValidationDraws> draws_;
};

bool Fit::prepare(const double* inputs, const double* targets, std::size_t row_count,
                  std::string& message) {
  // A refusal here comes before anything is scaled, sized or set on the network.
  if (!choose_validation_rows(row_count, options_.validation_fraction, options_.validation_split,
                              options_.seed, roles_, message)) {
    return false;
  }
  // The scaling comes from the training rows alone, so the validation rows do not inform it.
  scale_columns(inputs, targets);
  training_.fill(inputs, targets, roles_.training, input_scaling_, target_scaling_);
  validation_.fill(inputs, targets, roles_.validation, input_scaling_, target_scaling_);
  const auto validation_rows = static_cast<int>(roles_.validation.size());
  validation_outputs_.resize(roles_.validation.size() * target_scaling_.columns());
  if (validation_rows > 0) {
    best_weights_.resize(static_cast<std::size_t>(network_.weights_count()));
    // Taken here, so that a shortage of memory for the validation block shows before any weight
    // moves.
    network_.shape_for_rows(validation_rows);
    draws_ = std::make_unique<ValidationDraws>(network_, options_.seed);
  }
  order_.resize(roles_.training.size());
  std::iota(order_.begin(), order_.end(), std::size_t{0});
  // The batch is capped at the training row count. With 10 training rows and batch_size 4 the
  // batches are 4, 4 and 2, so both 4 and 2 are reserved; with batch_size 32 the single batch is
  // 10 and last is 0.
  const std::size_t batch = std::min(order_.size(), static_cast<std::size_t>(options_.batch_size));
  batch_inputs_.resize(batch * input_scaling_.columns());
  batch_targets_.resize(batch * target_scaling_.columns());
  batch_outputs_.resize(batch * target_scaling_.columns());
  network_.reserve_rows(static_cast<int>(batch));
  if (const std::size_t last = order_.size() % batch; last != 0) {
    network_.reserve_rows(static_cast<int>(last));
  }
  // Its own stream from the seed, so the shuffled order never depends on how the splitting stream
  // was drawn.
  shuffling_ = seeded_stream(options_.seed, kShuffling);
  network_.prepare_rule(options_.optimizer);
  return true;
}

void Fit::scale_columns(const double* inputs, const double* targets) {
  const auto n = static_cast<std::size_t>(network_.input_width());
  const auto m = static_cast<std::size_t>(network_.output_width());
  // The identity stays for ColumnScale::none, and for the softmax's targets under every scale.
  input_scaling_ = ColumnScaling::identity(n);
  target_scaling_ = ColumnScaling::identity(m);
  if (options_.scale == ColumnScale::minmax) {
    input_scaling_ = ColumnScaling::to_unit_range(inputs, n, roles_.training);
    if (!softmax_) target_scaling_ = ColumnScaling::to_unit_range(targets, m, roles_.training);
  } else if (options_.scale == ColumnScale::standard) {
    input_scaling_ = ColumnScaling::to_standard(inputs, n, roles_.training);
    if (!softmax_) target_scaling_ = ColumnScaling::to_standard(targets, m, roles_.training);
  }
}

bool Fit::tell(int epoch, int rows_done, double training_loss, double validation_loss) {
  // Without a callback the fit always goes on.
  if (progress_.call == nullptr) return true;
  // While the flag is set, the network refuses calls that would change it.
  network_.in_fit_callback = true;
  const int stop = progress_.call(progress_.user, epoch, rows_done, training_loss, validation_loss);
  network_.in_fit_callback = false;
  return stop == 0;
}

bool Fit::train_epoch(int epoch, double& mean_loss) {
  // The order is shuffled in place, so each epoch permutes the previous epoch's order with the
  // stream continuing.
  if (options_.shuffle) shuffle_rows(order_, shuffling_);
  const std::size_t n = static_cast<std::size_t>(network_.input_width());
  const std::size_t m = static_cast<std::size_t>(network_.output_width());
  const std::size_t rows = order_.size();
  const auto batch = static_cast<std::size_t>(options_.batch_size);
  double sum = 0.0;
  std::size_t done = 0;
  std::size_t told = 0;
  while (done < rows) {
    // Only the last batch of an epoch can be smaller: rows - done.
    const std::size_t count = std::min(batch, rows - done);
    for (std::size_t k = 0; k < count; ++k) {
      const std::size_t r = order_[done + k];
      std::copy_n(&training_.inputs[r * n], n, &batch_inputs_[k * n]);
      std::copy_n(&training_.targets[r * m], m, &batch_targets_[k * m]);
    }
    for (int step = 0; step < options_.iterations; ++step) {
      const double loss = network_.train_rows(
          batch_inputs_.data(), batch_targets_.data(), static_cast<int>(count),
          options_.learning_rate, options_.optimizer, step == 0 ? batch_outputs_.data() : nullptr);
      // The rows count with their loss before the first step: after it, they are fitted already.
      // The softmax's is the loss node's own, taken through the log-softmax.
      if (step != 0) continue;
      if (softmax_) {
        // The softmax loss comes back as the batch mean, so multiplying by count gives the sum: a
        // batch of 3 with mean 0.5 adds 1.5.
        sum += loss * static_cast<double>(count);
      } else {
        for (std::size_t k = 0; k < count; ++k) {
          // Squared error is taken again from the outputs, so that it is in the data's units and
          // not the scaled ones.
          sum += row_loss(&batch_outputs_[k * m], &batch_targets_[k * m], target_scaling_, false);
        }
      }
    }
    done += count;
    // The epoch's end is told by run, so only batches before it report here. With batches of 1000,
    // the calls come at 5000 and 10000 rows, each at least kProgressRows after the last.
    if (done - told >= static_cast<std::size_t>(kProgressRows) && done < rows) {
      told = done;
      if (!tell(epoch, static_cast<int>(done), sum / static_cast<double>(done), kNaN)) {
        // A stopped epoch reports the mean over the rows done so far.
        mean_loss = sum / static_cast<double>(done);
        return false;
      }
    }
  }
  mean_loss = sum / static_cast<double>(rows);
  return true;
}

double Fit::validation_loss() {
  const auto rows = static_cast<int>(roles_.validation.size());
  draws_->with_draws(
      [&] { network_.evaluate_rows(validation_.inputs.data(), rows, validation_outputs_.data()); });
  const std::size_t m = target_scaling_.columns();
  double sum = 0.0;
  for (std::size_t k = 0; k < roles_.validation.size(); ++k) {
    sum += row_loss(&validation_outputs_[k * m], &validation_.targets[k * m], target_scaling_,
                    softmax_);
  }
  return sum / static_cast<double>(rows);
}

int Fit::run(const double* inputs, const double* targets, std::size_t row_count,
             FitOutcome& outcome, std::string& message) {
  // A refusal leaves the outcome as fit_network reset it.
  if (!prepare(inputs, targets, row_count, message)) return OSCNET_ERROR_ARGUMENT;
  outcome.training_rows = static_cast<int>(roles_.training.size());
  outcome.validation_rows = static_cast<int>(roles_.validation.size());
  outcome.validation_loss = kNaN;
  // Weights that have not been marked as being in data units are taken as they stand, as weights
  // for the scaled rows.
  if (network_.weights_in_data_units()) {
    // Weights from an earlier fit, or set by the host, work on the data: brought to this fit's
    // scaling, they go on from where they are.
    std::vector<double> weights(static_cast<std::size_t>(network_.weights_count()));
    network_.get_weights(weights.data());
    unfold_scaling(weights.data(), layout_, input_scaling_, target_scaling_);
    network_.set_weights(weights.data());
  }
  const FoldedView view(layout_, input_scaling_, target_scaling_);
  // From here on, get_weights, including from the host's callback, returns folded weights.
  const ViewScope scope(network_, &view);

  DivergenceWatch training_watch("the loss");
  DivergenceWatch validation_watch("the validation loss");
  EarlyStopping stopping(options_.patience);
  const bool validating = !roles_.validation.empty();
  for (int epoch = 1; epoch <= options_.epochs; ++epoch) {
    double loss = 0.0;
    const bool whole = train_epoch(epoch, loss);
    outcome.epochs = epoch;
    if (!whole) {
      outcome.stopped = OSCNET_FIT_STOPPED;
      // With validation rows, the best epoch's losses recorded earlier stay in the outcome.
      if (!validating) outcome.training_loss = loss;
      break;
    }
    // The divergence return leaves the weights moved, and fit_network then puts back those it
    // saved.
    if (!training_watch.healthy(epoch, loss, message)) return OSCNET_ERROR_DIVERGED;
    double validation = kNaN;
    if (validating) {
      validation = validation_loss();
      if (!validation_watch.healthy(epoch, validation, message)) return OSCNET_ERROR_DIVERGED;
      if (stopping.improved(epoch, validation)) {
        // Read through the view, so these are already folded.
        network_.get_weights(best_weights_.data());
        outcome.best_epoch = epoch;
        outcome.training_loss = loss;
        outcome.validation_loss = validation;
      }
    } else {
      outcome.training_loss = loss;
    }
    if (!tell(epoch, outcome.training_rows, loss, validation)) {
      outcome.stopped = OSCNET_FIT_STOPPED;
      break;
    }
    // Early stopping applies only with validation rows.
    if (validating && stopping.should_stop(epoch)) {
      outcome.stopped = OSCNET_FIT_EARLY_STOP;
      break;
    }
  }
  // Without the view, get_weights gives the raw scaled weights; otherwise the fold below would
  // apply twice.
  network_.set_weights_view(nullptr);
  // The best epoch's weights were read through the view, in the data's units already.
  std::vector<double> weights(static_cast<std::size_t>(network_.weights_count()));
  // best_epoch is above 0 only when validating and some epoch improved; otherwise the last weights
  // are folded here.
  if (outcome.best_epoch > 0) {
    weights = best_weights_;
  } else {
    network_.get_weights(weights.data());
    fold_scaling(weights.data(), layout_, input_scaling_, target_scaling_);
  }
  network_.set_weights(weights.data());
  // Marks the weights so that a later fit unfolds them first.
  network_.set_weights_in_data_units(true);
  return OSCNET_OK;
}

}  // namespace

int fit_network(Network& network, const double* inputs, const double* targets, int row_count,
                const FitOptions& options, const FitProgress& progress, FitOutcome& outcome,
                std::string& message) {
  outcome = FitOutcome{};
  outcome.validation_loss = kNaN;
  // With no epochs the outcome stays zero, apart from the not-a-number validation loss.
  if (options.epochs == 0) return OSCNET_OK;  // nothing to fit: the weights stay as they are
  // A snapshot for the two failures that restore the network.
  std::vector<double> before(static_cast<std::size_t>(network.weights_count()));
  network.get_weights(before.data());
  const bool data_units = network.weights_in_data_units();
  int status = OSCNET_OK;
  // Any allocation that fails in prepare or run ends up here.
  try {
    Fit fit(network, options, progress);
    status = fit.run(inputs, targets, static_cast<std::size_t>(row_count), outcome, message);
  } catch (const std::bad_alloc&) {
    message = "out of memory";
    status = OSCNET_ERROR_MEMORY;
  }
  // An argument error needs no restore: prepare refuses before the weights or the rule are
  // touched.
  if (status == OSCNET_ERROR_DIVERGED || status == OSCNET_ERROR_MEMORY) {
    network.set_weights_view(nullptr);
    network.set_weights(before.data());
    network.set_weights_in_data_units(data_units);
    // The epochs advanced the rule's state, so it is reset rather than left half-trained.
    network.reset_rule(options.optimizer);
    outcome.epochs = 0;
  }
  return status;
}

}  // namespace oscnet
