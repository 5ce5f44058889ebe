// The C entry points: thin shells over the core that let no exception leave the library (the
// handle functions of the core catch everything themselves).
#include <algorithm>
#include <cstdio>
#include <limits>

#include "api/entry_points.h"
#include "api/handle_files.h"
#include "api/handle_layers.h"
#include "api/handle_names.h"
#include "api/handles.h"
#include "api/last_error.h"
#include "api/names.h"
#include "api/network_state.h"
#include "oscnet.h"

namespace {

// Runs `body`, turning anything it throws into `fallback`: an exception crossing a C boundary
// would terminate the host.
template <typename Result, typename Body>
Result guarded(Result fallback, Body body) noexcept {
  // Every exception is caught, including those not derived from std::exception. The fallback is
  // returned as given, so it must be a value the C caller reads as failure, such as false or NaN.
  try {
    return body();
  } catch (...) {
    return fallback;
  }
}

}  // namespace

extern "C" {

OSCNET_API bool OSCNET_CALL build_net(int* layer_count, int* input_size, int* output_size,
                                      double* input_row, double* target_row, int* layer_units,
                                      int* activation_codes) {
  // The pointers go through exactly as the host gave them; build_network answers false for any
  // null one. The guard only matters for a throw outside build_network's own try.
  return guarded(false, [&] {
    return oscnet::build_network(layer_count, input_size, output_size, input_row, target_row,
                                 layer_units, activation_codes);
  });
}

OSCNET_API double OSCNET_CALL train(int input_size, int output_size, double* input_row,
                                    double* target_row, int iterations, double* learning_rate,
                                    int* optimizer_code) {
  // NaN is also what train_network returns for refused arguments, so a throw and a refusal look
  // the same to the host.
  return guarded(std::numeric_limits<double>::quiet_NaN(), [&] {
    return oscnet::train_network(input_size, output_size, input_row, target_row, iterations,
                                 learning_rate, optimizer_code);
  });
}

OSCNET_API void OSCNET_CALL Predict(int input_size, int output_size, double* input_row,
                                    double* output_row) {
  // Predict has no result of its own, so the lambda returns true to show that the call ran to its
  // end without throwing.
  const bool evaluated = guarded(false, [&] {
    oscnet::predict(input_size, output_size, input_row, output_row);
    return true;
  });
  // Only a usable call gets as far as throwing, so the row holds output_size values; without
  // this the host would take whatever the row held before for the network's outputs.
  if (!evaluated) {
    std::fill_n(output_row, output_size, std::numeric_limits<double>::quiet_NaN());
  }
}

OSCNET_API void OSCNET_CALL release_net(void) {
  oscnet::release_network();
}

OSCNET_API int OSCNET_CALL oscnet_param_count(void) {
  // The default-network functions for weights and their count are declared noexcept, so they are
  // called without guarded. A throw inside them would end in std::terminate instead of reaching
  // the host.
  return oscnet::param_count();
}

OSCNET_API int OSCNET_CALL oscnet_get_params(double* out, int n) {
  return oscnet::get_params(out, n);
}

OSCNET_API int OSCNET_CALL oscnet_set_params(const double* in, int n) {
  return oscnet::set_params(in, n);
}

// Creation either returns a new handle, which the caller owns and passes to oscnet_destroy, or
// returns null with a message that oscnet_last_error reads.
OSCNET_API oscnet_network* OSCNET_CALL oscnet_create(int input_size, int output_size,
                                                     int layer_count, const int* layer_units,
                                                     const int* activation_codes,
                                                     unsigned int seed) {
  return oscnet::create_network(input_size, output_size, layer_count, layer_units, activation_codes,
                                seed);
}

OSCNET_API void OSCNET_CALL oscnet_destroy(oscnet_network* net) {
  oscnet::destroy_network(net);
}

OSCNET_API int OSCNET_CALL oscnet_input_size(const oscnet_network* net) {
  return oscnet::network_input_size(net);
}

OSCNET_API int OSCNET_CALL oscnet_output_size(const oscnet_network* net) {
  return oscnet::network_output_size(net);
}

OSCNET_API int OSCNET_CALL oscnet_layer_count(const oscnet_network* net) {
  return oscnet::handle_layer_count(net);
}

OSCNET_API int OSCNET_CALL oscnet_layer_units(const oscnet_network* net, int layer) {
  return oscnet::handle_layer_units(net, layer);
}

OSCNET_API const char* OSCNET_CALL oscnet_layer_activation(const oscnet_network* net, int layer) {
  return oscnet::handle_layer_activation(net, layer);
}

OSCNET_API double OSCNET_CALL oscnet_train(oscnet_network* net, const double* input_row,
                                           const double* target_row, int iterations,
                                           double learning_rate, int optimizer_code) {
  // oscnet_train continues the rule's state from earlier calls on the same handle, while train
  // starts it afresh each time. oscnet_reset_optimizer clears that kept state.
  return oscnet::train_handle(net, input_row, target_row, iterations, learning_rate,
                              optimizer_code);
}

OSCNET_API double OSCNET_CALL oscnet_train_rows(oscnet_network* net, const double* inputs,
                                                const double* targets, int row_count,
                                                double learning_rate, int optimizer_code) {
  return oscnet::train_handle_rows(net, inputs, targets, row_count, learning_rate, optimizer_code);
}

OSCNET_API int OSCNET_CALL oscnet_reset_optimizer(oscnet_network* net) {
  return oscnet::reset_handle_optimizer(net);
}

OSCNET_API int OSCNET_CALL oscnet_predict(oscnet_network* net, const double* input_row,
                                          double* output_row) {
  // This returns a status code. On failure it fills output_row with NaN whenever the row is not
  // null.
  return oscnet::predict_handle(net, input_row, output_row);
}

OSCNET_API int OSCNET_CALL oscnet_predict_rows(oscnet_network* net, const double* input_rows,
                                               int row_count, double* output_rows) {
  // A row_count of 0 passes the checks even with null arrays.
  return oscnet::predict_handle_rows(net, input_rows, row_count, output_rows);
}

OSCNET_API int OSCNET_CALL oscnet_weights_count(const oscnet_network* net) {
  return oscnet::handle_weights_count(net);
}

OSCNET_API int OSCNET_CALL oscnet_get_weights(const oscnet_network* net, double* out, int n) {
  return oscnet::get_handle_weights(net, out, n);
}

OSCNET_API int OSCNET_CALL oscnet_set_weights(oscnet_network* net, const double* in, int n) {
  return oscnet::set_handle_weights(net, in, n);
}

OSCNET_API int OSCNET_CALL oscnet_set_loss(oscnet_network* net, int loss) {
  return oscnet::set_handle_loss(net, loss);
}

OSCNET_API int OSCNET_CALL oscnet_get_loss(const oscnet_network* net) {
  return oscnet::handle_loss(net);
}

OSCNET_API int OSCNET_CALL oscnet_fit(oscnet_network* net, const double* inputs,
                                      const double* targets, int row_count, const char* options,
                                      oscnet_progress progress, void* user) {
  // A NULL options string is read as an empty one, giving the defaults. progress and user are
  // handed to the fit together, and a fit's failure leaves the handle's last report unchanged.
  return oscnet::fit_handle(net, inputs, targets, row_count, options, progress, user);
}

OSCNET_API int OSCNET_CALL oscnet_fit_report_of(const oscnet_network* net,
                                                oscnet_fit_report* report) {
  return oscnet::handle_fit_report(net, report);
}

OSCNET_API const char* OSCNET_CALL oscnet_activation_name(int code) {
  return oscnet::activation_name(code);
}

OSCNET_API const char* OSCNET_CALL oscnet_optimizer_name(int code) {
  return oscnet::optimizer_name(code);
}

OSCNET_API const char* OSCNET_CALL oscnet_loss_name(int code) {
  return oscnet::loss_name(code);
}

OSCNET_API const char* OSCNET_CALL oscnet_last_error(void) {
  // The message, like the status read by oscnet_last_status, belongs to the calling thread. The
  // handle functions clear both on entry, so they describe only the thread's latest such call.
  return oscnet::last_error();
}

// Model files and names.

OSCNET_API int OSCNET_CALL oscnet_save(const oscnet_network* net, const char* path) {
  return oscnet::save_handle(net, path);
}

OSCNET_API oscnet_network* OSCNET_CALL oscnet_load(const char* path, unsigned int seed) {
  return oscnet::load_handle(path, seed);
}

OSCNET_API int OSCNET_CALL oscnet_save_buffer(const oscnet_network* net, char* buffer,
                                              long long capacity, long long* length) {
  // With buffer NULL and capacity 0, only *length is set. The buffer must then have room for
  // length plus one NUL; for example, 120 bytes of text need a capacity of at least 121.
  return oscnet::save_handle_buffer(net, buffer, capacity, length);
}

OSCNET_API oscnet_network* OSCNET_CALL oscnet_load_buffer(const char* text, long long length,
                                                          unsigned int seed) {
  // text may be NULL only when length is 0. The network that comes back has its weights marked as
  // working in the data's own units.
  return oscnet::load_handle_buffer(text, length, seed);
}

OSCNET_API int OSCNET_CALL oscnet_set_names(oscnet_network* net, int kind, const char* const* names,
                                            int count) {
  return oscnet::set_handle_names(net, kind, names, count);
}

OSCNET_API const char* OSCNET_CALL oscnet_get_name(const oscnet_network* net, int kind, int index) {
  return oscnet::handle_name(net, kind, index);
}

OSCNET_API int OSCNET_CALL oscnet_last_status(void) {
  return oscnet::last_status();
}

OSCNET_API int OSCNET_CALL myAdd(int first, int second) {
  // The result is first minus second, worked out in unsigned arithmetic and converted back. For
  // example, 3 and 5 give -2, and INT_MIN and 1 give INT_MAX.
  std::printf("I am here!\n");
  // Flushed so the line is seen even if the host dies right after.
  std::fflush(stdout);
  // Two's-complement wrap instead of undefined behaviour on overflow.
  return static_cast<int>(static_cast<unsigned>(first) - static_cast<unsigned>(second));
}

}  // extern "C"
