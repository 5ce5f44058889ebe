// The process's default network: the five original functions and the weights functions, each
// checking its arguments and calling the network's own methods under its lock.
#include <algorithm>
#include <climits>
#include <limits>

#include "api/entry_points.h"
#include "api/network_state.h"
#include "network/memory_estimate.h"

namespace oscnet {
namespace {

// NaN is what train_network returns when it refuses a call, and what predict writes into a usable
// output row when it refuses one. A host can test for it with isnan rather than reading a number
// the network never produced.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The default network knows the original four activations only: any other code is none.
constexpr int kDefaultActivations = 4;

// Checks only that every pointer is non-null, that both sizes are at least 1 and that each of
// max(layer_count, 1) hidden widths is at least 1. The values in the rows and in the activation
// codes are not read here.
bool description_valid(const int* layer_count, const int* input_size, const int* output_size,
                       const double* input_row, const double* target_row, const int* layer_units,
                       const int* activation_codes) {
  if (!layer_count || !input_size || !output_size || !input_row || !target_row || !layer_units ||
      !activation_codes) {
    return false;
  }
  if (*input_size < 1 || *output_size < 1) return false;
  // A layer count of 0 or below is read as one hidden layer, so layer_units must hold at least one
  // entry even then. For example, layer_count -3 still checks layer_units[0].
  const int hidden = std::max(*layer_count, 1);
  return std::all_of(layer_units, layer_units + hidden, [](int units) { return units >= 1; });
}

}  // namespace

bool build_network(const int* layer_count, const int* input_size, const int* output_size,
                   const double* input_row, const double* target_row, const int* layer_units,
                   const int* activation_codes) {
  if (!description_valid(layer_count, input_size, output_size, input_row, target_row, layer_units,
                         activation_codes)) {
    return false;
  }
  const int hidden = std::max(*layer_count, 1);
  // The estimate is checked before the lock is taken and before anything is allocated. A
  // description too large for memory returns false and leaves the current network as it was.
  if (!fits_in_memory(estimate_network_bytes(*input_size, *output_size, layer_units, hidden))) {
    return false;
  }
  Network& network = default_network();
  const std::lock_guard<NetworkMutex> lock(network.mutex);
  try {
    NetworkLayout layout =
        NetworkLayout::of(*input_size, *output_size, hidden, layer_units, activation_codes);
    // Codes 0 to 3 are kept as they are; any other code, such as 7 or -2, is turned into -1.
    for (int& code : layout.codes) {
      if (code < 0 || code >= kDefaultActivations) code = -1;
    }
    // This build differs from build_handle, which passes a stream seeded from its own seed, a seed
    // pointer and true. Here it draws from the process-wide weight stream with null and false.
    network.build(layout, input_row, target_row, process_weight_stream(), nullptr, false);
    return true;
  } catch (...) {
    // The build leaves the network as it was.
    return false;
  }
}

double train_network(int input_size, int output_size, const double* input_row,
                     const double* target_row, int iterations, const double* learning_rate,
                     const int* optimizer_code) {
  Network& network = default_network();
  const std::lock_guard<NetworkMutex> lock(network.mutex);
  // The rows are checked against the network's widths under the lock, so a build_network on
  // another thread cannot change those widths between the check and the copy.
  if (!network.built() || !row_fits(input_size, input_row, network.input_width()) ||
      !row_fits(output_size, target_row, network.output_width()) || !learning_rate ||
      !optimizer_code) {
    return kNaN;
  }
  // With zero or negative iterations, the rows are only copied into the input and target nodes.
  // held_loss() is returned for them, and no update is made.
  if (iterations <= 0) {
    std::copy_n(input_row, input_size, network.input_node->value.data());
    std::copy_n(target_row, output_size, network.target_node->value.data());
    return network.held_loss();
  }
  // Code 1 is Adagrad, started afresh on every call; every other code is gradient descent.
  const int rule = *optimizer_code == OSCNET_ADAGRAD ? OSCNET_ADAGRAD : OSCNET_GRADIENT_DESCENT;
  // RuleMemory::afresh here is the opposite of the kept memory that train_handle passes. Each call
  // to train begins its rule's state anew.
  return network.train(input_row, input_size, target_row, output_size, iterations, *learning_rate,
                       rule, Network::RuleMemory::afresh);
}

void predict(int input_size, int output_size, const double* input_row, double* output_row) {
  Network& network = default_network();
  const std::lock_guard<NetworkMutex> lock(network.mutex);
  if (!network.built() || !row_fits(input_size, input_row, network.input_width()) ||
      !row_fits(output_size, output_row, network.output_width())) {
    // NaN is written only when the row exists and its size is positive. A null row, or a size of 0
    // or below, is left untouched.
    if (output_row != nullptr && output_size > 0) std::fill_n(output_row, output_size, kNaN);
    return;
  }
  network.predict(input_row, input_size, output_row, output_size);
}

int param_count() noexcept {
  Network& network = default_network();
  const std::lock_guard<NetworkMutex> lock(network.mutex);
  const std::int64_t total = network.weights_count();
  // A weight count above INT_MAX comes back as -1. That is the same value get_params and
  // set_params return when the array does not fit.
  return total <= INT_MAX ? static_cast<int>(total) : -1;
}

int get_params(double* out, int n) noexcept {
  Network& network = default_network();
  const std::lock_guard<NetworkMutex> lock(network.mutex);
  // weights_fit accepts only a non-null array whose n equals the weight count exactly. On any
  // mismatch nothing is copied and -1 is returned; on a match, n itself is returned.
  if (!network.weights_fit(out, n)) return -1;
  network.get_weights(out);
  return n;
}

int set_params(const double* in, int n) noexcept {
  Network& network = default_network();
  const std::lock_guard<NetworkMutex> lock(network.mutex);
  if (!network.weights_fit(in, n)) return -1;
  network.set_weights(in);
  return n;
}

}  // namespace oscnet
