/*
 * Carries out the handle functions behind the C entry points. Most check their arguments without
 * the lock, recording a message and status for the calling thread on failure. They then take the
 * network's mutex, refuse the call when it comes from the progress callback of a fit on that
 * network, and run the network's own method inside a try that reports any throw as out of memory.
 * create_network checks the sizes and the estimated memory before build_handle makes a network
 * seeded from its seed; destroy_network deletes it. Failure is returned as NaN, null, -1 or an
 * OSCNET_ERROR code, and failed predictions also fill the outputs with NaN.
 */
#include "api/handles.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>

#include <new>
#include <string>
#include <vector>

#include "api/last_error.h"
#include "fit/fitting.h"
#include "network/loss_table.h"
#include "network/memory_estimate.h"
#include "network/update_rules.h"

namespace oscnet {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using Lock = std::lock_guard<NetworkMutex>;

// A null array is skipped, so every failure path can call fill_nan without checking first.
void fill_nan(double* values, std::int64_t count) {
  if (values != nullptr) std::fill_n(values, count, kNaN);
}

// Whether a handle was given; records the failure of `function` when not.
bool have_handle(const oscnet_network* net, const char* function) {
  if (net != nullptr) return true;
  set_last_error("%s: net is NULL", function);
  return false;
}

// Whether `n` values at `values` match the network's weights exactly; records why not.
bool weights_fit(const oscnet_network* net, const void* values, int n, const char* function,
                 const char* array) {
  // Both the pointer and the count are checked by the network's own weights_fit. For a network of
  // 50 weights, n of 49 is refused with "n must be the weights count 50, got 49".
  if (!have_handle(net, function)) return false;
  if (net->network.weights_fit(values, n)) return true;
  if (values == nullptr) {
    set_last_error("%s: %s is NULL", function, array);
  } else {
    set_last_error("%s: n must be the weights count %lld, got %d", function,
                   static_cast<long long>(net->network.weights_count()), n);
  }
  return false;
}

// Whether the call is not made from the progress callback of a fit on the same network, which may
// read the network but neither change it nor take its draws; records the refusal when it is.
// The caller holds the network's lock.
bool outside_fit_callback(const Network& network, const char* function) {
  // The flag is read under the network's lock. Calls that change the network, or that reading it
  // alone would not need, are refused from within a fit's callback. Reads such as
  // get_handle_weights skip this check.
  if (!network.in_fit_callback) return true;
  set_last_error(
      "%s: refused from the progress callback of oscnet_fit on the same network, "
      "which may only read it",
      function);
  return false;
}

// Whether `code` is a rule's; records the failure of `function` when not, listing the rules.
bool known_rule(int code, const char* function) {
  if (update_rule_name(code) != nullptr) return true;
  // The list of rules is written into a fixed 256-byte buffer, one "code name" entry after
  // another, separated by commas. For rules 0 and 1 it reads "0 <name>, 1 <name>".
  char names[256] = "";
  std::size_t used = 0;
  // The loop ends at the first code with no name. It also stops before an entry that would not fit
  // whole, so the list is cut at an entry boundary and stays NUL-terminated.
  for (int known = 0; const char* name = update_rule_name(known); ++known) {
    const int written = std::snprintf(names + used, sizeof names - used, "%s%d %s",
                                      known == 0 ? "" : ", ", known, name);
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof names - used) break;
    used += static_cast<std::size_t>(written);
  }
  set_last_error("%s: optimizer_code %d is no rule's; the rules are %s", function, code, names);
  return false;
}

}  // namespace

oscnet_network* create_network(int input_size, int output_size, int layer_count,
                               const int* layer_units, const int* activation_codes,
                               unsigned int seed) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_create";
  if (input_size < 1 || output_size < 1) {
    set_last_error("%s: input_size and output_size must be at least 1, got %d and %d", function,
                   input_size, output_size);
    return nullptr;
  }
  if (layer_count < 1) {
    set_last_error("%s: layer_count must be at least 1, got %d", function, layer_count);
    return nullptr;
  }
  if (layer_units == nullptr || activation_codes == nullptr) {
    set_last_error("%s: %s is NULL", function,
                   layer_units == nullptr ? "layer_units" : "activation_codes");
    return nullptr;
  }
  // Each of the layer_count widths is checked before the memory estimate and NetworkLayout read
  // them.
  for (int l = 0; l < layer_count; ++l) {
    if (layer_units[l] < 1) {
      set_last_error("%s: layer_units[%d] must be at least 1, got %d", function, l, layer_units[l]);
      return nullptr;
    }
  }
  // fits_in_memory records its own message and the memory status, so the caller only returns null.
  if (!fits_in_memory(input_size, output_size, layer_units, layer_count, function)) return nullptr;
  NetworkLayout layout;
  try {
    // Any throw while the layout is made is reported as out of memory, with no handle created.
    layout = NetworkLayout::of(input_size, output_size, layer_count, layer_units, activation_codes);
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return nullptr;
  }
  return build_handle(layout, seed, function);
}

bool fits_in_memory(int input_size, int output_size, const int* layer_units, int layer_count,
                    const char* function) noexcept {
  const std::uint64_t needed =
      estimate_network_bytes(input_size, output_size, layer_units, layer_count);
  const MemoryLimit limit = memory_limit();
  // A limit of 0 bytes means no limit. In the message, the need is rounded up to whole MiB and the
  // limit down. For example, a need of 3 MiB plus 1 byte shows as 4, and a limit of 2.5 MiB shows
  // as 2.
  if (limit.bytes == 0 || needed <= limit.bytes) return true;
  constexpr std::uint64_t kMiB = 1 << 20;
  set_last_failure(
      OSCNET_ERROR_MEMORY,
      "%s: the network would need about %llu MiB, over the memory limit of %llu MiB (%s)", function,
      static_cast<unsigned long long>(needed / kMiB + (needed % kMiB != 0)),
      static_cast<unsigned long long>(limit.bytes / kMiB), limit.source);
  return false;
}

oscnet_network* build_handle(const NetworkLayout& layout, unsigned int seed,
                             const char* function) noexcept {
  try {
    // One row of zeros, as long as the wider of input and output, serves as both the input row and
    // the target row of the build. For example, 3 inputs and 5 outputs give 5 zeros.
    const std::vector<double> zeros(
        static_cast<std::size_t>(std::max(layout.inputs, layout.outputs)));
    auto net = std::make_unique<oscnet_network>();
    // The seed goes three ways: to the weight stream, to build as lee_seed, and into the network
    // through set_seed. fit_handle later reads it from there as the default seed of a fit.
    WeightStream weights(seed, true);
    const std::uint32_t lee_seed = seed;
    net->network.build(layout, zeros.data(), zeros.data(), weights, &lee_seed, true);
    net->network.set_seed(seed);
    // Ownership passes to the caller, who must give the handle back through destroy_network.
    return net.release();
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return nullptr;
  }
}

void destroy_network(oscnet_network* net) noexcept {
  clear_last_error();
  if (net != nullptr) {
    // Taken and dropped: a fit's callback on this thread holds the lock, and is refused.
    const Lock lock(net->network.mutex);
    // When the call is refused, the handle is not deleted and the refusal stays recorded for the
    // thread.
    if (!outside_fit_callback(net->network, "oscnet_destroy")) return;
  }
  // Deleting null does nothing, so destroying NULL succeeds and records no error.
  delete net;
}

int network_input_size(const oscnet_network* net) noexcept {
  clear_last_error();
  if (!have_handle(net, "oscnet_input_size")) return -1;
  return static_cast<int>(net->network.input_width());
}

int network_output_size(const oscnet_network* net) noexcept {
  clear_last_error();
  if (!have_handle(net, "oscnet_output_size")) return -1;
  return static_cast<int>(net->network.output_width());
}

double train_handle(oscnet_network* net, const double* input_row, const double* target_row,
                    int iterations, double learning_rate, int optimizer_code) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_train";
  if (!have_handle(net, function)) return kNaN;
  if (input_row == nullptr || target_row == nullptr) {
    set_last_error("%s: %s is NULL", function, input_row == nullptr ? "input_row" : "target_row");
    return kNaN;
  }
  if (iterations < 1) {
    set_last_error("%s: iterations must be at least 1, got %d", function, iterations);
    return kNaN;
  }
  // The rule is checked before the lock is taken, so an unknown code never waits on a busy
  // network.
  if (!known_rule(optimizer_code, function)) return kNaN;
  Network& network = net->network;
  const Lock lock(network.mutex);
  if (!outside_fit_callback(network, function)) return kNaN;
  try {
    const int in = static_cast<int>(network.input_width());
    const int out = static_cast<int>(network.output_width());
    // The rows must hold input_width and output_width values. The widths come from the network,
    // not from the caller. RuleMemory::kept continues the rule's state left by earlier calls.
    return network.train(input_row, in, target_row, out, iterations, learning_rate, optimizer_code,
                         Network::RuleMemory::kept);
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return kNaN;
  }
}

double train_handle_rows(oscnet_network* net, const double* inputs, const double* targets,
                         int row_count, double learning_rate, int optimizer_code) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_train_rows";
  if (!have_handle(net, function)) return kNaN;
  Network& network = net->network;
  if (inputs == nullptr || targets == nullptr) {
    set_last_error("%s: %s is NULL", function, inputs == nullptr ? "inputs" : "targets");
    return kNaN;
  }
  if (row_count < 1) {
    set_last_error("%s: row_count must be at least 1, got %d", function, row_count);
    return kNaN;
  }
  const std::uint64_t widest =
      static_cast<std::uint64_t>(std::max(network.input_width(), network.output_width()));
  // row_count times the wider width, counted in doubles, must stay within PTRDIFF_MAX bytes. On a
  // 32-bit process that allows 268435455 doubles, so 100000 rows of width 3000 (300000000 doubles)
  // are refused.
  if (static_cast<std::uint64_t>(row_count) * widest >
      static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(double)) {
    set_last_error("%s: row_count %d rows do not fit in the address space", function, row_count);
    return kNaN;
  }
  if (!known_rule(optimizer_code, function)) return kNaN;
  const Lock lock(network.mutex);
  if (!outside_fit_callback(network, function)) return kNaN;
  try {
    return network.train_rows(inputs, targets, row_count, learning_rate, optimizer_code);
  } catch (...) {
    set_last_error("%s: out of memory", function);
    return kNaN;
  }
}

int reset_handle_optimizer(oscnet_network* net) noexcept {
  clear_last_error();
  if (!have_handle(net, "oscnet_reset_optimizer")) return OSCNET_ERROR_ARGUMENT;
  const Lock lock(net->network.mutex);
  if (!outside_fit_callback(net->network, "oscnet_reset_optimizer")) return OSCNET_ERROR_ARGUMENT;
  net->network.reset_optimizer();
  return OSCNET_OK;
}

int predict_handle(oscnet_network* net, const double* input_row, double* output_row) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_predict";
  if (!have_handle(net, function)) return OSCNET_ERROR_ARGUMENT;
  Network& network = net->network;
  if (input_row == nullptr || output_row == nullptr) {
    // A non-null output row is filled with NaN, so the host never reads values left from an
    // earlier call.
    fill_nan(output_row, network.output_width());
    set_last_error("%s: %s is NULL", function, input_row == nullptr ? "input_row" : "output_row");
    return OSCNET_ERROR_ARGUMENT;
  }
  const Lock lock(network.mutex);
  if (!outside_fit_callback(network, function)) {
    fill_nan(output_row, network.output_width());
    return OSCNET_ERROR_ARGUMENT;
  }
  try {
    // The input row is copied into the input node before evaluation. The input node keeps these
    // values after the call returns.
    std::copy_n(input_row, network.input_width(), network.input_node->value.data());
    network.evaluate_output();
    std::copy_n(network.output_node->value.data(), network.output_width(), output_row);
    return OSCNET_OK;
  } catch (...) {
    fill_nan(output_row, network.output_width());
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return OSCNET_ERROR_MEMORY;
  }
}

int predict_handle_rows(oscnet_network* net, const double* input_rows, int row_count,
                        double* output_rows) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_predict_rows";
  if (!have_handle(net, function)) return OSCNET_ERROR_ARGUMENT;
  Network& network = net->network;
  if (row_count < 0) {
    set_last_error("%s: row_count must be at least 0, got %d", function, row_count);
    return OSCNET_ERROR_ARGUMENT;
  }
  // Both arrays must be addressable as a whole, which a 32-bit process cannot do for every count.
  const std::uint64_t widest =
      static_cast<std::uint64_t>(std::max(network.input_width(), network.output_width()));
  if (static_cast<std::uint64_t>(row_count) * widest >
      static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(double)) {
    set_last_error("%s: row_count %d rows do not fit in the address space", function, row_count);
    return OSCNET_ERROR_ARGUMENT;
  }
  // The product is taken in 64 bits and needs no further check, because the address-space test
  // above has already bounded it.
  const std::int64_t outputs = static_cast<std::int64_t>(row_count) * network.output_width();
  // With row_count 0, null arrays are accepted, and evaluate_rows is called with no rows.
  if (row_count > 0 && (input_rows == nullptr || output_rows == nullptr)) {
    fill_nan(output_rows, outputs);
    set_last_error("%s: %s is NULL", function,
                   input_rows == nullptr ? "input_rows" : "output_rows");
    return OSCNET_ERROR_ARGUMENT;
  }
  const Lock lock(network.mutex);
  if (!outside_fit_callback(network, function)) {
    fill_nan(output_rows, outputs);
    return OSCNET_ERROR_ARGUMENT;
  }
  try {
    network.evaluate_rows(input_rows, row_count, output_rows);
    return OSCNET_OK;
  } catch (...) {
    fill_nan(output_rows, outputs);
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return OSCNET_ERROR_MEMORY;
  }
}

int set_handle_loss(oscnet_network* net, int loss) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_set_loss";
  if (!have_handle(net, function)) return OSCNET_ERROR_ARGUMENT;
  const Loss* kind = loss_of(loss);
  if (kind == nullptr) {
    // The message names losses 0 and 1 through loss_of.
    set_last_error("%s: loss %d is no loss's; the losses are 0 %s and 1 %s", function, loss,
                   loss_of(0)->name, loss_of(1)->name);
    return OSCNET_ERROR_ARGUMENT;
  }
  Network& network = net->network;
  const Lock lock(network.mutex);
  if (!outside_fit_callback(network, function)) return OSCNET_ERROR_ARGUMENT;
  // A loss that needs at least 2 outputs is refused on a 1-output network, and the loss the
  // network had is kept.
  if (network.output_width() < kind->min_outputs) {
    set_last_error("%s: the %s loss needs at least %d outputs; the network has %lld", function,
                   kind->name, kind->min_outputs, static_cast<long long>(network.output_width()));
    return OSCNET_ERROR_ARGUMENT;
  }
  try {
    network.set_loss(loss);
    return OSCNET_OK;
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return OSCNET_ERROR_MEMORY;
  }
}

int handle_loss(const oscnet_network* net) noexcept {
  clear_last_error();
  if (!have_handle(net, "oscnet_get_loss")) return OSCNET_ERROR_ARGUMENT;
  const Lock lock(net->network.mutex);
  return net->network.loss();
}

int fit_handle(oscnet_network* net, const double* inputs, const double* targets, int row_count,
               const char* options, oscnet_progress progress, void* user) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_fit";
  if (!have_handle(net, function)) return OSCNET_ERROR_ARGUMENT;
  Network& network = net->network;
  if (inputs == nullptr || targets == nullptr) {
    set_last_error("%s: %s is NULL", function, inputs == nullptr ? "inputs" : "targets");
    return OSCNET_ERROR_ARGUMENT;
  }
  if (row_count < 1) {
    set_last_error("%s: row_count must be at least 1, got %d", function, row_count);
    return OSCNET_ERROR_ARGUMENT;
  }
  const std::uint64_t widest =
      static_cast<std::uint64_t>(std::max(network.input_width(), network.output_width()));
  if (static_cast<std::uint64_t>(row_count) * widest >
      static_cast<std::uint64_t>(PTRDIFF_MAX) / sizeof(double)) {
    set_last_error("%s: row_count %d rows do not fit in the address space", function, row_count);
    return OSCNET_ERROR_ARGUMENT;
  }
  const Lock lock(network.mutex);
  if (!outside_fit_callback(network, function)) return OSCNET_ERROR_ARGUMENT;
  try {
    FitOptions defaults;
    // The handle's stored seed is the default. Options that give no seed fit with the seed given
    // when the handle was created or loaded.
    defaults.seed = network.seed();
    FitOptions parsed;
    std::string message;
    // NULL options are read as the empty string, so every option takes its default. Parsing fails
    // with a message, and the network is left as it was.
    if (!parse_fit_options(options != nullptr ? options : "", defaults, parsed, message)) {
      set_last_error("%s: %s", function, message.c_str());
      return OSCNET_ERROR_ARGUMENT;
    }
    FitOutcome outcome;
    const int status = fit_network(network, inputs, targets, row_count, parsed,
                                   FitProgress{progress, user}, outcome, message);
    if (status != OSCNET_OK) {
      set_last_error("%s: %s", function, message.c_str());
      return status;
    }
    // last_fit is replaced only when the fit succeeds. A failed fit keeps the previous report.
    net->last_fit = outcome;
    return OSCNET_OK;
  } catch (...) {
    set_last_error("%s: out of memory", function);
    return OSCNET_ERROR_MEMORY;
  }
}

int handle_fit_report(const oscnet_network* net, oscnet_fit_report* report) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_fit_report_of";
  if (!have_handle(net, function)) return OSCNET_ERROR_ARGUMENT;
  if (report == nullptr) {
    set_last_error("%s: report is NULL", function);
    return OSCNET_ERROR_ARGUMENT;
  }
  const Lock lock(net->network.mutex);
  const FitOutcome& fit = net->last_fit;
  *report =
      oscnet_fit_report{fit.epochs,  fit.best_epoch,    fit.training_loss,  fit.validation_loss,
                        fit.stopped, fit.training_rows, fit.validation_rows};
  return OSCNET_OK;
}

int handle_weights_count(const oscnet_network* net) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_weights_count";
  if (!have_handle(net, function)) return -1;
  const std::int64_t count = net->network.weights_count();
  // A count that an int cannot hold comes back as -1 with a message, the same value used for a
  // null handle.
  if (count > INT_MAX) {
    set_last_error("%s: %lld weights are more than an int counts", function,
                   static_cast<long long>(count));
    return -1;
  }
  return static_cast<int>(count);
}

int get_handle_weights(const oscnet_network* net, double* out, int n) noexcept {
  clear_last_error();
  // The array is checked before the lock is taken, and out must have room for exactly n doubles.
  // Reading weights is not refused from a fit's callback, unlike setting them.
  if (!weights_fit(net, out, n, "oscnet_get_weights", "out")) return -1;
  const Lock lock(net->network.mutex);
  net->network.get_weights(out);
  return n;
}

int set_handle_weights(oscnet_network* net, const double* in, int n) noexcept {
  clear_last_error();
  if (!weights_fit(net, in, n, "oscnet_set_weights", "in")) return -1;
  const Lock lock(net->network.mutex);
  // Setting weights is refused inside a fit's callback, because the fit is still using them.
  if (!outside_fit_callback(net->network, "oscnet_set_weights")) return -1;
  net->network.set_weights(in);
  // Weights a host sets work on its data as it is: a fit brings them to its scaling.
  net->network.set_weights_in_data_units(true);
  return n;
}

}  // namespace oscnet
