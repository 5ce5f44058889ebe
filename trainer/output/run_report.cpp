/*
 * Prints the text report of a training run. print_header describes the data, the row split, the
 * network, the training and the scaling, and flushes. report_runs lists the runs when there are
 * several, picks the kept one through kept_run, and tells how early stopping went. report_outcome
 * prints either the classification report or the error table built by report_lines, with its naive
 * baselines. It then warns when the network does no better than the training mean on the held-out
 * rows.
 */
#include "trainer/output/run_report.h"

#include <string>

#include "oscnet.h"
#include "trainer/command_line/option_defaults.h"
#include "trainer/output/counted.h"
#include "trainer/running/run_network.h"

namespace trainer {
namespace {

// The rule as the report says it; a rule without words of its own goes by its library name.
std::string rule_in_words(int code) {
  // A null name from the library becomes an empty string, so a code the library does not know
  // yields "".
  const std::string name =
      oscnet_optimizer_name(code) != nullptr ? oscnet_optimizer_name(code) : "";
  if (name == "gd") return "gradient descent";
  if (name == "adagrad") return "Adagrad";
  if (name == "adam") return "Adam";
  if (name == "momentum") return "momentum 0.9";
  return name;
}

std::string describe_network(const RunState& state) {
  std::string text = counted(state.in(), "input");
  for (const HiddenLayer& layer : state.layers) {
    // Each hidden layer adds " -> UNITS ACTIVATION". The line ends with the outputs, marked
    // softmax for a classification, and the weight count that layout_of gives.
    text += " -> " + std::to_string(layer.units) + " " + activation_name(layer.activation);
  }
  text += " -> " + counted(state.out(), state.softmax() ? "softmax output" : "output");
  return text + " (" + std::to_string(layout_of(state).count()) + " weights)";
}

std::string seeds_text(const RunState& state) {
  // A single run names its one seed. Several runs name the first and the last seed, state.seed(0)
  // and state.seed(runs - 1).
  if (state.runs() == 1) return "seed " + std::to_string(state.seed(0));
  return "seeds " + std::to_string(state.seed(0)) + " to " +
         std::to_string(state.seed(state.runs() - 1));
}

std::string rows_text(const RunState& state) {
  const std::size_t validation = state.validation_rows();
  const std::size_t test = state.test_rows();
  std::string text = std::to_string(state.training_rows()) + " for training";
  // Without validation or test rows, no split method is described.
  if (validation == 0 && test == 0) return text + ", none held out for testing";
  if (validation > 0) text += ", " + std::to_string(validation) + " for validation";
  text += test > 0 ? ", " + std::to_string(test) + " for testing" : ", none for testing";
  // A tail split holds out the last rows in order. Any other choice is described as random, with
  // the --seed value.
  if (state.split.choice == SplitChoice::tail) return text + " (the last ones, in order)";
  return text + " (drawn at random, --split random with seed " +
         std::to_string(state.options.seed) + ")";
}

std::string loss_text(double loss) {
  char text[32];
  // %.4g keeps four significant digits. Example: 0.000123456 prints as 0.0001235.
  std::snprintf(text, sizeof text, "%.4g", loss);
  return text;
}

std::string scaling_text(ScaleChoice choice, bool softmax) {
  // The softmax's targets are probabilities, one class each: the library never scales them.
  const std::string columns = softmax ? "every input column" : "every column";
  switch (choice) {
    case ScaleChoice::minmax:
      return columns + " to [-1, 1] on the training rows";
    case ScaleChoice::standard:
      return columns + " to mean 0 and deviation 1 on the training rows";
    case ScaleChoice::none:
      break;
  }
  // ScaleChoice::none breaks out of the switch to this line.
  return "none (--scale none)";
}

// "1 step per row", "2 steps per batch of 32 rows".
std::string steps_text(const Options& options) {
  const std::string steps = counted(static_cast<std::size_t>(options.iterations), "step");
  // A batch size of 1 reads as "per row" instead of "per batch of 1 rows".
  if (options.batch_size == 1) return steps + " per row";
  return steps + " per batch of " + std::to_string(options.batch_size) + " rows";
}

// Column `column` of row-by-row `cells` of `width` columns.
std::vector<double> column_of(const std::vector<double>& cells, std::size_t width,
                              std::size_t column) {
  std::vector<double> values;
  // Starts at `column` and steps by `width`. Example: cells {1, 2, 3, 4, 5, 6} with width 3 and
  // column 1 give {2, 5}.
  for (std::size_t i = column; i < cells.size(); i += width) values.push_back(cells[i]);
  return values;
}

}  // namespace

void print_header(std::FILE* out, const RunState& state) {
  const Options& options = state.options;
  std::fprintf(out, "oscnet-train %s\n", OSCNET_VERSION_STRING);
  std::fprintf(out, "data      %s\n", state.data.description.c_str());
  std::fprintf(out, "rows      %s\n", rows_text(state).c_str());
  // The concatenated string is a temporary that lives until the end of the full expression, so its
  // c_str stays valid during the fprintf.
  std::fprintf(out, "network   %s%s\n", describe_network(state).c_str(),
               options.load_path.empty() ? "" : (", loaded from " + options.load_path).c_str());
  const bool validation = state.validation_rows() > 0;
  // Zero epochs means no training: the network is only evaluated.
  if (state.epochs == 0) {
    std::fprintf(out, "training  none: the network is evaluated as it is, %s\n",
                 seeds_text(state).c_str());
  } else {
    // "up to" is added when there are validation rows, since only then can training stop early.
    std::fprintf(out, "training  %s, learning rate %g, %s%s of %s, %s, %s\n",
                 rule_in_words(options.optimizer).c_str(), options.learning_rate,
                 validation ? "up to " : "",
                 counted(static_cast<std::size_t>(state.epochs), "epoch").c_str(),
                 steps_text(options).c_str(), options.shuffle ? "shuffled" : "in order",
                 seeds_text(state).c_str());
    if (validation) {
      // A positive patience gets the early-stopping line. Zero or less gets the "never early"
      // line. In both cases the best validation epoch's weights are kept.
      const int patience = patience_for(options);
      if (patience > 0) {
        std::fprintf(out,
                     "stopping  after %s without a better validation loss; the best epoch's "
                     "weights are kept\n",
                     counted(static_cast<std::size_t>(patience), "epoch").c_str());
      } else {
        std::fprintf(out,
                     "stopping  never early; the weights of the epoch with the best validation "
                     "loss are kept\n");
      }
    }
  }
  std::fprintf(out, "scaling   %s\n",
               scaling_text(scale_choice_for(options), state.softmax()).c_str());
  std::fflush(out);
}

void print_warnings(std::FILE* out, const std::vector<std::string>& warnings) {
  for (const std::string& warning : warnings) {
    std::fprintf(out, "oscnet-train: warning: %s\n", warning.c_str());
  }
  std::fflush(out);
}

std::size_t report_runs(std::FILE* out, const RunState& state,
                        const std::vector<RunResult>& results) {
  std::vector<RunFigures> figures;
  for (const RunResult& result : results) figures.push_back(result.figures);
  // A single run gets no table of runs. The kept run is still chosen by kept_run from every run's
  // figures.
  if (results.size() > 1) print_runs(out, figures, state.test_rows() > 0);
  const std::size_t kept = kept_run(figures);
  const RunResult& run = results[kept];
  // The line is printed only for a positive best_epoch. The number of epochs run is the length of
  // training_loss, so fewer than state.epochs means training stopped early.
  if (run.best_epoch > 0) {
    const auto ran = static_cast<int>(run.training_loss.size());
    // The blank line separates this line from the preceding output only for a single run, where no
    // table of runs came first.
    std::fprintf(out, "%sepochs    ", results.size() > 1 ? "" : "\n");
    if (ran < state.epochs) {
      std::fprintf(out, "stopped after epoch %d of %d", ran, state.epochs);
    } else {
      std::fprintf(out, "all %d run", ran);
    }
    std::fprintf(out, "; best validation loss %s at epoch %d, whose weights are kept\n",
                 loss_text(run.best_validation_loss).c_str(), run.best_epoch);
  }
  return kept;
}

// Each add pushes one line over all targets. With two or more targets it also pushes one indented
// line per target, computed on that target's column alone.
std::vector<ReportLine> report_lines(const RunState& state, const Outcome& outcome) {
  const std::size_t out = state.out();
  std::vector<ReportLine> lines;
  const auto add = [&](const std::string& name, const std::vector<double>& training,
                       const std::vector<double>& test, std::size_t width) {
    lines.push_back({name, error_figures(training, outcome.training_truth, width),
                     error_figures(test, outcome.test_truth, width)});
    if (width < 2) return;
    for (std::size_t k = 0; k < width; ++k) {
      lines.push_back(
          {"  " + state.data.target_names[k],
           error_figures(column_of(training, width, k), column_of(outcome.training_truth, width, k),
                         1),
           error_figures(column_of(test, width, k), column_of(outcome.test_truth, width, k), 1)});
    }
  };
  // The network's line comes first, as print_report expects of its first line.
  add("network", outcome.training_predicted, outcome.test_predicted, out);

  // The first baseline predicts, for every row, each target's mean over the training rows. The
  // same training means are repeated for the test rows.
  const std::vector<double> means = column_means(outcome.training_truth, out);
  const auto repeat_means = [&](std::size_t rows) {
    std::vector<double> cells;
    for (std::size_t r = 0; r < rows; ++r) cells.insert(cells.end(), means.begin(), means.end());
    return cells;
  };
  add("mean of the training targets", repeat_means(state.training_rows()),
      repeat_means(state.test_rows()), out);

  // The last baseline is used only when the data has current values. Each row's prediction is its
  // own current value, sliced by row range: training rows from 0, test rows from test_start().
  if (!state.data.current_values.empty()) {
    const auto current_values = [&](std::size_t first, std::size_t count) {
      return std::vector<double>(
          state.data.current_values.begin() + static_cast<std::ptrdiff_t>(first * out),
          state.data.current_values.begin() + static_cast<std::ptrdiff_t>((first + count) * out));
    };
    add("next value = current value", current_values(0, state.training_rows()),
        current_values(state.test_start(), state.test_rows()), out);
  }
  return lines;
}

ClassificationFigures classification_of(const RunState& state, const Outcome& outcome) {
  return classification_figures(state.out(), outcome.training_predicted, outcome.training_truth,
                                outcome.test_predicted, outcome.test_truth);
}

void report_outcome(std::FILE* out, const RunState& state, const Outcome& outcome) {
  const bool classes = !state.data.class_names.empty();
  // Errors of outputs against 0 and 1 say little about classes: how many rows are classed
  // right, and where the others go, says it.
  if (classes) {
    // A classification gets accuracy and a confusion matrix instead of RMSE and NRMSE rows.
    print_classification_report(out, classification_of(state, outcome), state.data.class_names,
                                state.test_rows() > 0);
  } else {
    print_report(out, report_lines(state, outcome), state.test_rows() > 0);
  }
  // The warning also fires when either loss is not-a-number, because !(a < b) is then true. It is
  // skipped when no held-out rows are named.
  if (!outcome.held_out_rows.empty() && !(outcome.held_out_loss < outcome.mean_held_out_loss)) {
    std::fprintf(out,
                 "\nOn the %s rows the network does no better than always predicting the mean of "
                 "the training targets%s:\nit has learned nothing of use from the inputs. Try a "
                 "smaller --lr, other --layers or --scale.\n",
                 outcome.held_out_rows.c_str(),
                 classes ? " (each class's share of the training rows)" : "");
  }
}

}  // namespace trainer
