#include "api/handle_files.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "api/handles.h"
#include "api/last_error.h"
#include "model/atomic_write.h"
#include "model/bounded_read.h"
#include "model/model_errors.h"
#include "model/model_limits.h"
#include "model/weights_format.h"

namespace oscnet {
namespace {

// What a network holds that its model file records, taken under its lock.
SavedModel saved_model_of(const oscnet_network& net) {
  const Network& network = net.network;
  const std::lock_guard<NetworkMutex> lock(network.mutex);
  NetworkLayout layout = network.layout();
  SavedModel model;
  model.inputs = layout.inputs;
  model.outputs = layout.outputs;
  model.units = std::move(layout.units);
  model.codes = std::move(layout.codes);
  model.loss = layout.loss;
  model.params.resize(static_cast<std::size_t>(network.weights_count()));
  network.get_weights(model.params.data());
  model.names = net.names;
  return model;
}

// Puts the text of `net`'s model in `text` and returns OSCNET_OK, or records why it cannot be
// made under the name of `function` and returns the status.
int model_text(const oscnet_network& net, const char* function, std::string& text) noexcept {
  try {
    text = weights_text(saved_model_of(net));
  } catch (const FormatError& error) {
    set_last_error("%s: %s", function, error.what());
    return OSCNET_ERROR_ARGUMENT;
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return OSCNET_ERROR_MEMORY;
  }
  // A file oscnet_load would refuse is not written.
  if (text.size() > kMaxModelBytes) {
    set_last_error(
        "%s: the model's text would take %llu bytes, over the limit of %llu MiB that "
        "oscnet_load reads",
        function, static_cast<unsigned long long>(text.size()),
        static_cast<unsigned long long>(kMaxModelBytes >> 20));
    text.clear();
    return OSCNET_ERROR_ARGUMENT;
  }
  return OSCNET_OK;
}

// The network `model` describes, with its weights and names, its oscillators seeded with `seed`;
// or null after recording why under the name of `function`.
oscnet_network* network_of(SavedModel& model, unsigned int seed, const char* function) noexcept {
  if (!fits_in_memory(model.inputs, model.outputs, model.units.data(),
                      static_cast<int>(model.units.size()), function)) {
    return nullptr;
  }
  NetworkLayout layout;
  layout.inputs = model.inputs;
  layout.outputs = model.outputs;
  layout.units = std::move(model.units);
  layout.codes = std::move(model.codes);
  layout.loss = model.loss;
  oscnet_network* net = build_handle(layout, seed, function);
  if (net == nullptr) return nullptr;
  // Nobody else knows the handle yet: no lock is needed.
  net->network.set_weights(model.params.data());
  // A model file's weights work on the data's own units: a fit brings them to its scaling.
  net->network.set_weights_in_data_units(true);
  net->names = std::move(model.names);
  return net;
}

}  // namespace

int save_handle(const oscnet_network* net, const char* path) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_save";
  if (net == nullptr || path == nullptr) {
    set_last_error("%s: %s is NULL", function, net == nullptr ? "net" : "path");
    return OSCNET_ERROR_ARGUMENT;
  }
  std::string text;
  const int made = model_text(*net, function, text);
  if (made != OSCNET_OK) return made;
  try {
    replace_file(path, text);
  } catch (const FileError& error) {
    set_last_failure(OSCNET_ERROR_FILE, "%s: %s", function, error.what());
    return OSCNET_ERROR_FILE;
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return OSCNET_ERROR_MEMORY;
  }
  return OSCNET_OK;
}

oscnet_network* load_handle(const char* path, unsigned int seed) noexcept {
  return load_handle_within(path, seed, kMaxModelBytes, nullptr);
}

oscnet_network* load_handle_within(const char* path, unsigned int seed, std::uint64_t max_bytes,
                                   std::uint64_t* bytes_read) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_load";
  if (path == nullptr) {
    set_last_error("%s: path is NULL", function);
    return nullptr;
  }
  ReadWork read;
  SavedModel model;
  bool parsed = false;
  try {
    // The text goes as soon as it is parsed: only the model is held while the network is made.
    model = parse_weights_text(read_bounded_file(path, max_bytes, &read));
    parsed = true;
  } catch (const FileError& error) {
    set_last_failure(OSCNET_ERROR_FILE, "%s: %s", function, error.what());
  } catch (const FormatError& error) {
    set_last_error("%s: %s: %s", function, path, error.what());
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
  }
  if (bytes_read != nullptr) *bytes_read = read.steps;
  return parsed ? network_of(model, seed, function) : nullptr;
}

int save_handle_buffer(const oscnet_network* net, char* buffer, long long capacity,
                       long long* length) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_save_buffer";
  if (length != nullptr) *length = 0;
  if (net == nullptr) {
    set_last_error("%s: net is NULL", function);
    return OSCNET_ERROR_ARGUMENT;
  }
  if (capacity < 0) {
    set_last_error("%s: capacity must be at least 0, got %lld", function, capacity);
    return OSCNET_ERROR_ARGUMENT;
  }
  if (buffer == nullptr && capacity > 0) {
    set_last_error("%s: buffer is NULL with a capacity of %lld", function, capacity);
    return OSCNET_ERROR_ARGUMENT;
  }
  std::string text;
  const int made = model_text(*net, function, text);
  if (made != OSCNET_OK) return made;
  const auto size = static_cast<long long>(text.size());
  if (length != nullptr) *length = size;
  // No buffer: the host asks how large one must be.
  if (buffer == nullptr) return OSCNET_OK;
  if (capacity <= size) {
    set_last_error("%s: capacity %lld is too small for the text's %lld bytes and its NUL", function,
                   capacity, size);
    return OSCNET_ERROR_ARGUMENT;
  }
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = '\0';
  return OSCNET_OK;
}

oscnet_network* load_handle_buffer(const char* text, long long length, unsigned int seed) noexcept {
  clear_last_error();
  static const char* const function = "oscnet_load_buffer";
  if (length < 0) {
    set_last_error("%s: length must be at least 0, got %lld", function, length);
    return nullptr;
  }
  if (text == nullptr && length > 0) {
    set_last_error("%s: text is NULL with a length of %lld", function, length);
    return nullptr;
  }
  if (static_cast<unsigned long long>(length) > kMaxModelBytes) {
    set_last_error("%s: the text's %lld bytes are over the limit of %llu MiB", function, length,
                   static_cast<unsigned long long>(kMaxModelBytes >> 20));
    return nullptr;
  }
  SavedModel model;
  try {
    model = parse_weights_text(
        std::string_view(text != nullptr ? text : "", static_cast<std::size_t>(length)));
  } catch (const FormatError& error) {
    set_last_error("%s: %s", function, error.what());
    return nullptr;
  } catch (...) {
    set_last_failure(OSCNET_ERROR_MEMORY, "%s: out of memory", function);
    return nullptr;
  }
  return network_of(model, seed, function);
}

}  // namespace oscnet
