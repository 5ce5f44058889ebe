/*
 * Turns argv into Options. Each word is matched against the option table, its value is taken from
 * "=value" or from the next word, and the entry's apply function writes it into a CommandLine.
 * Flags that depend on one another are only recorded while reading. Once every word is read they
 * are resolved, and then the seeds of the runs are checked. The file also parses and formats the
 * --layers list of UNITS:ACTIVATION items.
 */
#include "trainer/command_line/options.h"

#include <climits>
#include <cstdint>
#include <string_view>

#include "model/text_excerpt.h"
#include "trainer/command_line/option_table.h"
#include "trainer/command_line/option_values.h"
#include "trainer/command_line/trimmed.h"
#include "trainer/input/input_error.h"

namespace trainer {
namespace {

// One word of the command line with its value: "--name=value", "--name value" or a flag.
struct Argument {
  const OptionEntry* entry = nullptr;
  std::string_view name;
  std::string_view value;
};

// The argument at argv[i], taking the next word as its value where it needs one; leaves `i` at
// the last word used.
Argument read_argument(int argc, const char* const* argv, int& i) {
  const std::string_view word = argv[i];
  const auto equals = word.find('=');
  Argument argument;
  argument.name = word.substr(0, equals);
  argument.entry = find_option(word);
  if (argument.entry == nullptr) argument.entry = find_option(argument.name);
  // A flag written with a value, as "--quiet=1", differs from its name and is refused as unknown.
  if (argument.entry == nullptr || (argument.entry->value.empty() && word != argument.name)) {
    // Words that do not begin with '-' are reported as stray data file names.
    if (word.substr(0, 1) == "-") {
      throw InputError("unknown option '" + std::string(word) + "' (see --help)");
    }
    throw InputError("unexpected argument '" + std::string(word) +
                     "': data files are given with --data (see --help)");
  }
  // A flag takes no value and leaves i where it is.
  if (argument.entry->value.empty()) return argument;
  if (equals != std::string_view::npos) {
    argument.value = word.substr(equals + 1);
  } else if (i + 1 < argc) {
    // The next word is taken even if it begins with '-', so "--data --quiet" reads "--quiet" as
    // the file name.
    argument.value = argv[++i];
  } else {
    throw InputError(std::string(argument.name) + " needs a value (see --help)");
  }
  // Refuses both "--data=" and an empty next word.
  if (argument.value.empty()) {
    throw InputError(std::string(argument.name) + " needs a value, not ''");
  }
  return argument;
}

// The flags that contradict one another, resolved once every word is read.
void resolve_flags(CommandLine& line) {
  Options& options = line.options;
  if (line.no_scale) {
    // --no-scale together with --scale none is accepted; with any other --scale it is refused.
    if (options.scaling && *options.scaling != ScaleChoice::none) {
      throw InputError("--no-scale contradicts --scale; give one of them");
    }
    options.scaling = ScaleChoice::none;
  }
  if (line.shuffle && line.in_order) {
    throw InputError("--in-order contradicts --shuffle; give one of them");
  }
  // --shuffle only serves to detect the clash; only --in-order writes options.shuffle.
  if (line.in_order) options.shuffle = false;
}

// The runs take seeds seed, seed + 1, ...: the last must fit in 32 bits.
void check_seeds(const Options& options) {
  // Written as a subtraction so the check cannot overflow. runs - 1 is never negative for the 1 to
  // 100000 that --runs accepts. With --runs 3 the seed may be at most UINT32_MAX - 2.
  if (options.seed > UINT32_MAX - static_cast<std::uint32_t>(options.runs - 1)) {
    throw InputError("--runs " + std::to_string(options.runs) + " from --seed " +
                     std::to_string(options.seed) + " would take seeds above " +
                     std::to_string(UINT32_MAX));
  }
}

}  // namespace

std::vector<HiddenLayer> default_layers() {
  // Dereferenced without a check, so the library must name an activation "tanh".
  const int tanh = *activation_from_name("tanh");
  return {{16, tanh}, {8, tanh}};
}

std::vector<HiddenLayer> parse_layers(const std::string& text) {
  std::vector<HiddenLayer> layers;
  std::string_view rest = text;
  for (std::size_t index = 1;; ++index) {
    const auto comma = rest.find(',');
    const std::string_view layer = trimmed(rest.substr(0, comma));
    // An excerpt: the units or the activation at fault are quoted whole after it.
    const std::string where =
        "--layers: layer " + std::to_string(index) + " ('" + oscnet::excerpt(layer) + "')";
    const auto colon = layer.find(':');
    // An empty item (",," or a trailing comma) and an item without ':' get the same message.
    if (layer.empty() || colon == std::string_view::npos) {
      throw InputError(where + " is not UNITS:ACTIVATION, as in 16:tanh");
    }
    HiddenLayer hidden;
    // Spaces around both parts are trimmed, so " 16 : tanh " gives 16 units and the code the
    // library names tanh. Units range from 1 to INT_MAX.
    hidden.units =
        parse_integer<int>(where + ": units", trimmed(layer.substr(0, colon)), 1, INT_MAX);
    const std::string_view name = trimmed(layer.substr(colon + 1));
    const auto activation = activation_from_name(name);
    if (!activation) {
      throw InputError(where + ": unknown activation '" + std::string(name) + "'; use " +
                       activation_names());
    }
    hidden.activation = *activation;
    layers.push_back(hidden);
    if (comma == std::string_view::npos) break;
    rest = rest.substr(comma + 1);
  }
  return layers;
}

std::string format_layers(const std::vector<HiddenLayer>& layers) {
  std::string text;
  for (const HiddenLayer& layer : layers) {
    if (!text.empty()) text += ',';
    // Codes go through activation_name, so {16, tanh},{8, tanh} gives "16:tanh,8:tanh", the form
    // parse_layers reads.
    text += std::to_string(layer.units) + ':' + activation_name(layer.activation);
  }
  return text;
}

Options parse_options(int argc, const char* const* argv) {
  CommandLine line;
  for (int i = 1; i < argc; ++i) {
    // read_argument may move i onto the value word, so the loop's ++i then reaches the next
    // option.
    const Argument argument = read_argument(argc, argv, i);
    // Applied in command-line order, so a repeated option's later value overwrites the earlier
    // one.
    argument.entry->apply(line, argument.name, argument.value);
  }
  // Resolved only after every word is read, so --no-scale gives the same result before or after
  // --scale.
  resolve_flags(line);
  check_seeds(line.options);
  return line.options;
}

}  // namespace trainer
