#pragma once

// What the exported handle functions do, as C++ functions of the core: each checks its
// arguments, takes the network's lock, turns running out of memory into its error value, clears
// the thread's message for oscnet_last_error() on entry and records one whenever it fails. None
// throws.

#include "fit/fitting.h"
#include "model/column_names.h"
#include "network/network.h"
#include "oscnet.h"

/// The network behind a handle, and what its last fit did. Its widths and layers are fixed at
/// creation.
struct oscnet_network {
  oscnet::Network network;
  oscnet::FitOutcome last_fit;
  /// The names of its columns, as a model file records them; guarded by network.mutex.
  oscnet::ColumnNames names;
};

namespace oscnet {

oscnet_network* create_network(int input_size, int output_size, int layer_count,
                               const int* layer_units, const int* activation_codes,
                               unsigned int seed) noexcept;
/// Whether a network of these widths fits in the memory available to the process; records why
/// not, under the name of `function`.
bool fits_in_memory(int input_size, int output_size, const int* layer_units, int layer_count,
                    const char* function) noexcept;
/// A new network of `layout` as oscnet_create makes it from `seed`, or null after recording,
/// under the name of `function`, that memory ran out.
oscnet_network* build_handle(const NetworkLayout& layout, unsigned int seed,
                             const char* function) noexcept;
void destroy_network(oscnet_network* net) noexcept;
int network_input_size(const oscnet_network* net) noexcept;
int network_output_size(const oscnet_network* net) noexcept;
double train_handle(oscnet_network* net, const double* input_row, const double* target_row,
                    int iterations, double learning_rate, int optimizer_code) noexcept;
double train_handle_rows(oscnet_network* net, const double* inputs, const double* targets,
                         int row_count, double learning_rate, int optimizer_code) noexcept;
int reset_handle_optimizer(oscnet_network* net) noexcept;
int predict_handle(oscnet_network* net, const double* input_row, double* output_row) noexcept;
int predict_handle_rows(oscnet_network* net, const double* input_rows, int row_count,
                        double* output_rows) noexcept;
int set_handle_loss(oscnet_network* net, int loss) noexcept;
int fit_handle(oscnet_network* net, const double* inputs, const double* targets, int row_count,
               const char* options, oscnet_progress progress, void* user) noexcept;
int handle_fit_report(const oscnet_network* net, oscnet_fit_report* report) noexcept;
int handle_loss(const oscnet_network* net) noexcept;
int handle_weights_count(const oscnet_network* net) noexcept;
int get_handle_weights(const oscnet_network* net, double* out, int n) noexcept;
int set_handle_weights(oscnet_network* net, const double* in, int n) noexcept;

}  // namespace oscnet
