/*
 * Wraps one library network handle in a Network object and turns the library's status codes into
 * C++ exceptions: OutOfMemory for memory failures, InputError for refusals the user can act on,
 * and std::runtime_error or std::logic_error otherwise. The public constructor builds the
 * WeightLayout from the widths and checks its size before it creates the handle, then confirms
 * that the library counts the same weights. The private constructor instead reads the layout from
 * a loaded handle. Later calls go through the handle, and error texts come from library_message(),
 * which describes the calling thread's last failed call, so it must be read straight after that
 * call.
 */
#include "trainer/running/network_handle.h"

#include <algorithm>
#include <climits>
#include <stdexcept>
#include <string>

#include "trainer/input/input_error.h"

namespace trainer {
namespace {

// Rows handed to the library at once: enough for its matrix products to pay, few enough that
// a large data set does not need a second copy of itself in the library's memory.
constexpr std::size_t kRowsPerBlock = 1024;

// Appends the library's reason to `what`. Call it right after the failing library call, before
// another call can replace the thread's last error.
std::runtime_error library_error(const std::string& what) {
  return std::runtime_error(what + ": " + library_message());
}

}  // namespace

// Each pair of neighbouring widths adds (widths[l] + 1) * widths[l + 1], the + 1 being the bias
// row. For example, 4 -> 16 -> 8 -> 1 gives 5*16 + 17*8 + 9*1 = 225. Fewer than two widths give 0.
std::size_t WeightLayout::count() const {
  // Widths come from files and the command line: a total that wrapped around could match a
  // short list of weights.
  constexpr std::size_t kMost = SIZE_MAX;
  std::size_t total = 0;
  for (std::size_t l = 0; l + 1 < widths.size(); ++l) {
    const std::size_t rows = static_cast<std::size_t>(widths[l]) + 1;
    const auto units = static_cast<std::size_t>(widths[l + 1]);
    // The division test catches a product above SIZE_MAX before it is formed. Zero units skip it,
    // because their product is 0.
    if (units != 0 && rows > kMost / units) return kMost;
    // Checks the sum against the room left below kMost, so the total saturates instead of
    // wrapping.
    if (rows * units > kMost - total) return kMost;
    total += rows * units;
  }
  return total;
}

// The empty-text test puts no " -> " before the first width. The weight count may print as
// SIZE_MAX for a layout that large.
std::string describe_layout(const WeightLayout& layout) {
  std::string text;
  for (const int width : layout.widths)
    text += (text.empty() ? "" : " -> ") + std::to_string(width);
  return text + " units (" + std::to_string(layout.count()) + " weights)";
}

std::string library_message() {
  const std::string message = oscnet_last_error();
  // "oscnet_fit: training diverged: ...": the function is this program's business, not the user's.
  const auto colon = message.find(": ");
  // Strips only a one-word "oscnet_...: " prefix. The message must start with "oscnet_" and hold
  // ": ", and its first space must come after that colon. "oscnet_fit: training diverged: x"
  // becomes "training diverged: x", while a message with a space before its first ": " is kept
  // whole.
  if (message.rfind("oscnet_", 0) == 0 && colon != std::string::npos && message.find(' ') > colon) {
    return message.substr(colon + 2);
  }
  return message;
}

Network::Network(int inputs, int outputs, const std::vector<HiddenLayer>& layers,
                 std::uint32_t seed, int loss) {
  std::vector<int> units;
  std::vector<int> codes;
  for (const HiddenLayer& layer : layers) {
    units.push_back(layer.units);
    codes.push_back(layer.activation);
  }
  // The layout is built before the handle, so the INT_MAX check refuses oversized layers before
  // the library allocates anything.
  layout_.widths.push_back(inputs);
  layout_.widths.insert(layout_.widths.end(), units.begin(), units.end());
  layout_.widths.push_back(outputs);
  // The weights functions count in ints.
  if (layout_.count() > static_cast<std::size_t>(INT_MAX)) {
    throw InputError("these layers need more weights than this program can keep (" +
                     std::to_string(INT_MAX) + " at most)");
  }
  // From here a throw from any later check still destroys the handle, because handle_ is an
  // already constructed member.
  handle_.reset(oscnet_create(inputs, outputs, static_cast<int>(layers.size()), units.data(),
                              codes.data(), seed));
  // A null handle is sorted by the last status: the memory status gives OutOfMemory, and any other
  // status gives InputError.
  if (!handle_ && oscnet_last_status() == OSCNET_ERROR_MEMORY) {
    throw OutOfMemory("out of memory creating a network of " + describe_layout(layout_) + ": " +
                      oscnet_last_error());
  }
  if (!handle_) {
    throw InputError("the library refused a network of " + std::to_string(inputs) +
                     " inputs, these layers and " + std::to_string(outputs) +
                     " outputs: " + oscnet_last_error());
  }
  // params() sizes its buffer from layout_, so the library's count must match it exactly.
  if (static_cast<std::size_t>(oscnet_weights_count(handle_.get())) != layout_.count()) {
    throw std::logic_error("the library's weight count differs from the layers built");
  }
  // The library is only called for a loss other than the squared error.
  if (loss != OSCNET_LOSS_SQUARED_ERROR && oscnet_set_loss(handle_.get(), loss) != OSCNET_OK) {
    if (oscnet_last_status() == OSCNET_ERROR_MEMORY) {
      throw OutOfMemory("out of memory creating a network of " + describe_layout(layout_));
    }
    throw InputError("the library refused the loss of a network of " + describe_layout(layout_) +
                     ": " + library_message());
  }
}

// Owns `made` from the start, so the handle is destroyed even if building the widths throws. The
// layout comes from the sizes the library reports.
Network::Network(oscnet_network* made) : handle_(made) {
  layout_.widths.push_back(oscnet_input_size(made));
  for (int l = 0; l < oscnet_layer_count(made); ++l) {
    layout_.widths.push_back(oscnet_layer_units(made, l));
  }
  layout_.widths.push_back(oscnet_output_size(made));
}

Network Network::from_model_text(std::string_view text, std::uint32_t seed,
                                 const std::string& name) {
  oscnet_network* made = oscnet_load_buffer(text.data(), static_cast<long long>(text.size()), seed);
  if (made == nullptr && oscnet_last_status() == OSCNET_ERROR_MEMORY) {
    throw OutOfMemory("out of memory reading " + name + ": " + library_message());
  }
  // A null result without the memory status means the text is not a model the library reads.
  if (made == nullptr) throw InputError(name + ": " + library_message());
  return Network(made);
}

std::vector<HiddenLayer> Network::layers() const {
  std::vector<HiddenLayer> layers;
  // Hidden layers are widths[1] to widths[size - 2], and the library numbers them from 0, hence l
  // - 1. A null activation reads as "none", and a name activation_from_name does not know becomes
  // kNoActivation.
  for (std::size_t l = 1; l + 1 < layout_.widths.size(); ++l) {
    const char* activation = oscnet_layer_activation(handle_.get(), static_cast<int>(l - 1));
    layers.push_back(
        {layout_.widths[l], activation_from_name(activation != nullptr ? activation : "none")
                                .value_or(kNoActivation)});
  }
  return layers;
}

int Network::loss() const {
  return oscnet_get_loss(handle_.get());
}

std::vector<double> Network::params() const {
  // Sized from the layout, which the constructor checked against the library's count. A negative
  // return is a failure.
  std::vector<double> values(layout_.count());
  if (oscnet_get_weights(handle_.get(), values.data(), static_cast<int>(values.size())) < 0) {
    throw library_error("cannot read the network's weights");
  }
  return values;
}

void Network::set_params(const std::vector<double>& params) {
  if (oscnet_set_weights(handle_.get(), params.data(), static_cast<int>(params.size())) < 0) {
    throw library_error("the library refused " + std::to_string(params.size()) + " weights");
  }
}

std::vector<std::string> Network::names(int kind) const {
  // OSCNET_NAMES_INPUTS takes the input width, and any other kind takes the output width.
  const int width = kind == OSCNET_NAMES_INPUTS ? inputs() : outputs();
  std::vector<std::string> names;
  for (int i = 0; i < width; ++i) {
    const char* name = oscnet_get_name(handle_.get(), kind, i);
    // One missing name returns no names at all, so a partial list is never returned.
    if (name == nullptr) return {};
    names.emplace_back(name);
  }
  return names;
}

void Network::set_names(int kind, const std::vector<std::string>& names) {
  // The C strings point into `names`, which must stay unchanged while the library is called.
  std::vector<const char*> pointers;
  for (const std::string& name : names) pointers.push_back(name.c_str());
  if (oscnet_set_names(handle_.get(), kind, pointers.data(), static_cast<int>(pointers.size())) !=
      OSCNET_OK) {
    throw library_error("the library refused the names of the columns");
  }
}

void Network::predict_rows(const double* inputs, std::size_t rows, double* outputs) {
  const auto in = static_cast<std::size_t>(this->inputs());
  const auto out = static_cast<std::size_t>(this->outputs());
  // Blocks of kRowsPerBlock rows: 2500 rows go as 1024, 1024 and 452. The offsets first * in and
  // first * out keep each block's inputs and outputs aligned. Zero rows make no call, and a
  // failure in a later block leaves the earlier blocks' outputs written.
  for (std::size_t first = 0; first < rows; first += kRowsPerBlock) {
    const std::size_t count = std::min(kRowsPerBlock, rows - first);
    if (oscnet_predict_rows(handle_.get(), inputs + first * in, static_cast<int>(count),
                            outputs + first * out) != OSCNET_OK) {
      throw library_error("the network could not be evaluated");
    }
  }
}

void Network::save(const std::string& path) const {
  const int status = oscnet_save(handle_.get(), path.c_str());
  if (status == OSCNET_OK) return;
  if (status == OSCNET_ERROR_MEMORY) {
    throw OutOfMemory("out of memory saving a network of " + describe_layout(layout_));
  }
  // A file that cannot be written says so itself; otherwise the network cannot be written down.
  if (status == OSCNET_ERROR_FILE) throw std::runtime_error(library_message());
  throw std::runtime_error("cannot save to " + path + ": " + library_message());
}

}  // namespace trainer
