/*
 * Builds the table of every command-line option and renders it as the --help text. Each entry
 * holds its --help section, its help text and a function that parses its value into a CommandLine.
 * option_table joins the four section lists once and keeps the result. find_option searches that
 * table by name or alias. usage_text walks it and starts a heading wherever the section changes,
 * so each section's entries must stay next to one another. Help paragraphs are wrapped so the help
 * starts at column 25 and lines stay under 80 characters.
 */
#include "trainer/command_line/option_table.h"

#include <climits>
#include <cstdint>

#include "oscnet.h"
#include "trainer/command_line/library_names.h"
#include "trainer/command_line/option_values.h"
#include "trainer/input/input_limits.h"

namespace trainer {
namespace {

// Each run keeps its figures until the end; each thread holds a network.
constexpr int kMaxRuns = 100000;
constexpr int kMaxJobs = 1024;
// Lags and horizons far beyond any series held in memory are typing errors.
constexpr int kMaxLag = 1000000;
// The help column and the width lines are wrapped to.
constexpr std::size_t kHelpColumn = 25;
constexpr std::size_t kLineWidth = 80;

using Value = std::string_view;

// A code of the library's family `name_of` named by `value`; throws InputError listing them.
int library_code(NameOf name_of, Value option, Value value) {
  const auto code = code_named(name_of, value);
  if (!code) {
    // The message lists the whole family of names, so a mistyped name shows every accepted one.
    throw InputError(std::string(option) + " takes " + names_list(name_of) + ", not '" +
                     std::string(value) + "'");
  }
  return *code;
}

std::vector<OptionEntry> data_options() {
  const std::string section = "Data";
  // Each entry gives its section, name, alias, value placeholder, help and apply function, in that
  // order. The lambdas capture nothing, so they convert to the plain function pointer that
  // OptionEntry holds.
  return {
      {section, "--data", "", "FILE.csv",
       "comma-separated columns, optional header row; columns of text (dates, labels) are "
       "skipped unless named; - reads standard input",
       [](CommandLine& l, Value, Value v) { l.options.data_path = std::string(v); }},
      {section, "--targets", "", "K", "the last K columns are the targets (default 1)",
       [](CommandLine& l, Value n, Value v) {
         l.options.targets = parse_integer<int>(n, v, 1, 1000000);
       }},
      {section, "--target", "", "LIST", "the target columns, by header name or number from 1",
       [](CommandLine& l, Value n, Value v) { l.options.target_columns = parse_list(n, v); }},
      {section, "--inputs", "", "LIST",
       "the input columns (default: every other numeric column; with --lags, none but the "
       "targets' past)",
       [](CommandLine& l, Value n, Value v) { l.options.input_columns = parse_list(n, v); }},
      {section, "--lags", "", "LIST",
       "inputs are the series' values this many rows back, as in 18,12,6,0: of the target "
       "columns and the --inputs columns; the target lies --horizon rows ahead",
       [](CommandLine& l, Value n, Value v) {
         // Cleared first, so a repeated --lags replaces the list instead of adding to it.
         l.options.lags.clear();
         for (const std::string& lag : parse_list(n, v)) {
           // Each lag may be from 0 to kMaxLag. Per the help's 18,12,6,0, a lag of 0 is the
           // current row.
           l.options.lags.push_back(parse_integer<int>(n, lag, 0, kMaxLag));
         }
       }},
      {section, "--horizon", "", "H", "how many rows ahead the target lies with --lags (default 1)",
       [](CommandLine& l, Value n, Value v) {
         // At least 1, so with --lags the target always lies after the inputs' rows.
         l.options.horizon = parse_integer<int>(n, v, 1, kMaxLag);
       }},
      {section, "--time", "", "COLUMN",
       "a date or time column that labels the plot's rows; never an input",
       [](CommandLine& l, Value, Value v) { l.options.time_column = std::string(v); }},
      {section, "--classify", "", "COLUMN",
       "a label column (names or numbers): one output per class, trained on the softmax's "
       "cross-entropy (see --loss) and reported as accuracy",
       [](CommandLine& l, Value, Value v) { l.options.classify_column = std::string(v); }},
      {section, "--test-fraction", "", "F",
       "hold out F of the rows for testing (default 0.2; 0.5 for the built-in series)",
       [](CommandLine& l, Value n, Value v) { l.options.test_fraction = parse_fraction(n, v); }},
      {section, "--validation-fraction", "", "F",
       "hold out F of the training rows to choose the epoch whose weights are kept (default "
       "0.2; 0 for the built-in series); 0 turns validation and early stopping off",
       [](CommandLine& l, Value n, Value v) {
         // parse_fraction admits 0, which the help says turns validation and early stopping off.
         // It refuses 1.
         l.options.validation_fraction = parse_fraction(n, v);
       }},
      {section, "--patience", "", "N",
       "stop after N epochs without a better validation loss (default 500; 0: every epoch runs, "
       "the best is still kept)",
       [](CommandLine& l, Value n, Value v) {
         // 0 is admitted; per the help, every epoch then runs.
         l.options.patience = parse_integer<int>(n, v, 0, INT_MAX);
       }},
      {section, "--split", "", "random|tail",
       "hold out rows at random, drawn with --seed (the default for tables), or the last ones, "
       "in order (the default for series)",
       [](CommandLine& l, Value n, Value v) {
         // The index maps straight onto SplitChoice, so its enumerators must keep this order:
         // random is 0 and tail is 1.
         l.options.split = static_cast<SplitChoice>(parse_choice(n, v, {"random", "tail"}));
       }},
      {section, "--scale", "", "minmax|standard|none",
       "scale every column on the training rows to [-1, 1], to mean 0 and deviation 1, or not "
       "at all (errors are always reported in the data's own units; the softmax's targets are "
       "never scaled)",
       [](CommandLine& l, Value n, Value v) {
         // The same index-to-enumerator rule holds for ScaleChoice: minmax 0, standard 1, none 2.
         // --no-scale below only sets a flag, which is checked against this value after every word
         // is read.
         l.options.scaling =
             static_cast<ScaleChoice>(parse_choice(n, v, {"minmax", "standard", "none"}));
       }},
      {section, "--no-scale", "", "", "the same as --scale none",
       [](CommandLine& l, Value, Value) { l.no_scale = true; }},
  };
}

std::vector<OptionEntry> training_options() {
  const std::string section = "Network and training";
  // The help strings are built when the table is first made, so their lists of activations, losses
  // and rules come from the library's name functions.
  return {
      {section, "--layers", "", "LIST",
       "hidden layers as UNITS:ACTIVATION,... with activations " + activation_names() +
           " (tanh is tanh of 6x, lee the Lee oscillator) (default 16:tanh,8:tanh)",
       [](CommandLine& l, Value, Value v) { l.options.layers = parse_layers(std::string(v)); }},
      {section, "--loss", "", "LOSS",
       "what training minimises, one of " + names_list(oscnet_loss_name) +
           ": the squared error, or the cross-entropy of the softmax of the outputs, which are "
           "then the classes' probabilities (only with --classify) (default squared_error; the "
           "loaded network's with --load)",
       [](CommandLine& l, Value n, Value v) {
         // An unknown name throws InputError listing every loss the library names.
         l.options.loss = library_code(oscnet_loss_name, n, v);
       }},
      {section, "--optimizer", "", "RULE",
       "the update rule, one of " + names_list(oscnet_optimizer_name) +
           ": gradient descent (default), Adagrad, Adam or momentum 0.9; Adagrad's, Adam's and "
           "momentum's state carries over from step to step for the whole run",
       [](CommandLine& l, Value n, Value v) {
         l.options.optimizer = library_code(oscnet_optimizer_name, n, v);
       }},
      {section, "--lr", "", "RATE", "learning rate (default 0.001)",
       [](CommandLine& l, Value n, Value v) {
         l.options.learning_rate = parse_real(n, v);
         // parse_real admits any finite number, so zero and negative rates are refused here. The
         // negated test also refuses NaN.
         if (!(l.options.learning_rate > 0.0)) {
           throw InputError("--lr must be above 0, not '" + std::string(v) + "'");
         }
       }},
      {section, "--epochs", "", "N",
       "passes over the training rows, at most (default 4000; 0 with --load)",
       [](CommandLine& l, Value n, Value v) {
         // 0 is admitted, which lets a run with --load only evaluate.
         l.options.epochs = parse_integer<int>(n, v, 0, INT_MAX);
       }},
      {section, "--iterations", "", "N", "training steps per batch and pass (default 1)",
       [](CommandLine& l, Value n, Value v) {
         l.options.iterations = parse_integer<int>(n, v, 1, INT_MAX);
       }},
      {section, "--batch-size", "", "N",
       "training rows per step: each step follows the mean gradient of N rows, the last batch "
       "of a pass may be smaller (default 1)",
       [](CommandLine& l, Value n, Value v) {
         l.options.batch_size = parse_integer<int>(n, v, 1, INT_MAX);
       }},
      {section, "--shuffle", "", "",
       "visit the training rows in a new random order every pass (the default)",
       [](CommandLine& l, Value, Value) { l.shuffle = true; }},
      {section, "--in-order", "", "", "visit them in the file's order every pass instead",
       [](CommandLine& l, Value, Value) { l.in_order = true; }},
      {section, "--seed", "", "N",
       "seeds the split, the initial weights, the shuffling and the oscillator's random draws, "
       "so that a run can be repeated (default 1)",
       [](CommandLine& l, Value n, Value v) {
         // Parsed as 32 bits. check_seeds later keeps the last seed of the runs, seed + runs - 1,
         // within the same range.
         l.options.seed = parse_integer<std::uint32_t>(n, v, 0, UINT32_MAX);
       }},
      {section, "--runs", "", "K",
       "train K networks, with seeds N, N+1, ..., N+K-1, and report each; the one with the "
       "lowest validation loss (training loss without validation rows) is kept (default 1)",
       [](CommandLine& l, Value n, Value v) {
         l.options.runs = parse_integer<int>(n, v, 1, kMaxRuns);
       }},
      {section, "--jobs", "", "J",
       "train up to J runs at once on threads of their own (default 1; 0: one per core); the "
       "figures do not depend on it",
       [](CommandLine& l, Value n, Value v) {
         // 0 is admitted and, per the help, means one thread per core. At most kMaxJobs.
         l.options.jobs = parse_integer<int>(n, v, 0, kMaxJobs);
       }},
  };
}

std::vector<OptionEntry> output_options() {
  const std::string section = "Output";
  // These flags set Options directly. --no-scale, --shuffle and --in-order instead set
  // CommandLine's own fields, because they must be checked against one another.
  return {
      {section, "--quiet", "", "", "no progress display",
       [](CommandLine& l, Value, Value) { l.options.quiet = true; }},
      {section, "--plot", "", "FILE.svg",
       "draw the loss per pass and the test predictions against the truth",
       [](CommandLine& l, Value, Value v) { l.options.plot_path = std::string(v); }},
      {section, "--save", "", "FILE.json",
       "keep the trained network (oscnet-weights format; it works on the data's own units, "
       "scaling included)",
       [](CommandLine& l, Value, Value v) { l.options.save_path = std::string(v); }},
      {section, "--load", "", "FILE.json",
       "start from a saved network; the layers and the loss come from the file",
       [](CommandLine& l, Value, Value v) { l.options.load_path = std::string(v); }},
      {section, "--predict", "", "FILE.csv", "with --load: predict these rows instead of training",
       [](CommandLine& l, Value, Value v) { l.options.predict_path = std::string(v); }},
      {section, "--output", "", "FILE.csv",
       "write the predictions: of --predict's rows (else to standard output), or of the test "
       "rows with their true values",
       [](CommandLine& l, Value, Value v) { l.options.output_path = std::string(v); }},
      {section, "--help", "-h", "", "this text",
       [](CommandLine& l, Value, Value) { l.options.show_help = true; }},
      {section, "--version", "", "", "the program's version, which is the library's",
       [](CommandLine& l, Value, Value) { l.options.show_version = true; }},
  };
}

std::vector<OptionEntry> limit_options() {
  const std::string section = "Limits (sizes in bytes, or with K, M or G for 1024, 1024^2, 1024^3)";
  return {
      {section, kMaxFileSizeOption, "", "SIZE",
       "the largest data or weights file read (default 1G for data, 256M for weights); larger "
       "files are refused before reading",
       [](CommandLine& l, Value n, Value v) { l.options.max_file_size = parse_size(n, v); }},
      {section, kMaxLineLengthOption, "", "SIZE",
       "the longest line of a data file (default 1M); a cell may hold 64K at most",
       [](CommandLine& l, Value n, Value v) {
         const std::uint64_t length = parse_size(n, v);
         // A line is held in memory whole.
         if (length > SIZE_MAX / 2) {
           // Bounding the value by half of SIZE_MAX before narrowing it to size_t keeps the cast
           // from wrapping on a 32-bit machine. There SIZE_MAX / 2 is 2147483647, so 4G is
           // refused.
           throw InputError(std::string(n) + " " + std::string(v) +
                            " is more than this machine can address");
         }
         l.options.max_line_length = static_cast<std::size_t>(length);
       }},
  };
}

// `text` wrapped to lines that end before kLineWidth when started at kHelpColumn.
std::vector<std::string> wrapped(const std::string& text) {
  // Starts with one empty line, so even empty help gives one line and option_lines can always read
  // help[0].
  std::vector<std::string> lines(1);
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t space = text.find(' ', start);
    // When no space is left, find returns npos, so substr takes the rest of the text as the last
    // word and start jumps to the end.
    const std::string word = text.substr(start, space - start);
    start = space == std::string::npos ? text.size() : space + 1;
    // A new line starts only after a non-empty one, so a word longer than the width still sits
    // alone on a line. For example, with 40 characters already on a line, a 15-character word
    // needs 25 + 40 + 1 + 15 = 81 > 80 and moves down.
    if (!lines.back().empty() && kHelpColumn + lines.back().size() + 1 + word.size() > kLineWidth) {
      lines.emplace_back();
    }
    lines.back() += (lines.back().empty() ? "" : " ") + word;
  }
  return lines;
}

// "  --data FILE.csv        comma-separated ...", the help beside the option when it fits.
std::string option_lines(const OptionEntry& entry) {
  // Gives, for example, "  --help, -h" or "  --data FILE.csv".
  std::string left = "  " + entry.name + (entry.alias.empty() ? "" : ", " + entry.alias) +
                     (entry.value.empty() ? "" : " " + entry.value);
  const std::vector<std::string> help = wrapped(entry.help);
  std::string text;
  std::size_t first = 0;
  // The +2 keeps at least two spaces before the help. "  --data FILE.csv" is 17 characters, so it
  // is padded with 8 spaces and the help follows on the same line. "  --validation-fraction F" is
  // 25 characters, so it takes a line of its own with all its help below.
  if (left.size() + 2 <= kHelpColumn) {
    text = left + std::string(kHelpColumn - left.size(), ' ') + help[0] + "\n";
    first = 1;
  } else {
    text = left + "\n";
  }
  // Continuation lines, and every help line of a long option, are indented to the help column.
  for (std::size_t k = first; k < help.size(); ++k) {
    text += std::string(kHelpColumn, ' ') + help[k] + "\n";
  }
  return text;
}

}  // namespace

const std::vector<OptionEntry>& option_table() {
  // A function-local static is built once, on the first call, and its initialisation is
  // thread-safe. Every later call returns the same vector, so the pointers that find_option hands
  // out stay valid.
  static const std::vector<OptionEntry> table = [] {
    std::vector<OptionEntry> all;
    // Appended in this order, which is the order --help prints the sections and find_option
    // searches them.
    for (auto part : {data_options(), training_options(), output_options(), limit_options()}) {
      all.insert(all.end(), part.begin(), part.end());
    }
    return all;
  }();
  return table;
}

const OptionEntry* find_option(std::string_view name) {
  for (const OptionEntry& entry : option_table()) {
    // A linear search in which the first match wins. The alias is compared only when not empty, so
    // an empty name never matches an entry without an alias.
    if (name == entry.name || (!entry.alias.empty() && name == entry.alias)) return &entry;
  }
  return nullptr;
}

std::string usage_text() {
  std::string text =
      "Usage: oscnet-train [options]\n\n"
      "Trains an oscnet network and reports how well it learned. Without --data it forecasts\n"
      "the Mackey-Glass chaotic series (delay 17): x(t+6) from x(t-18), x(t-12), x(t-6) and\n"
      "x(t), training on t = 118..617 and testing on t = 618..1117.\n";
  // Starts empty, so the first entry always opens a heading.
  std::string section;
  for (const OptionEntry& entry : option_table()) {
    // A heading is printed whenever the section differs from the previous entry's, so an entry
    // placed away from its section would print its heading again.
    if (entry.section != section) {
      section = entry.section;
      text += "\n" + section + "\n";
    }
    text += option_lines(entry);
  }
  return text +
         "\nExit status: 0 done, 1 training failed (the loss diverged, or memory ran out) or a "
         "file\ncould not be written, 2 bad input (options, data or weights file).\n";
}

}  // namespace trainer
