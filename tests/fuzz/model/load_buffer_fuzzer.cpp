// oscnet_load_buffer on any bytes, through the exported functions: it refuses with the status of a
// bad argument and a short, printable message, or what it accepted is an oscnet-weights document
// whose network holds what the document says (widths, layers, loss, weights, names), whose text
// the library writes reads back to the same text, and whose two loaded copies predict the same.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "model/json_reader.h"
#include "oscnet.h"
#include "tests/fuzz/reader_checks.h"

namespace {

using oscnet::JsonValue;

// The seed of every network loaded: copies loaded with it draw alike.
constexpr unsigned kSeed = 7;

const char* kKinds[] = {"input_names", "target_names", "class_names"};

bool is_whole(const JsonValue* value, long long expected) {
  return value != nullptr && value->kind == JsonValue::Kind::number && value->whole_number &&
         value->number == static_cast<double>(expected);
}

std::string text_of(const oscnet_network* net) {
  long long length = -1;
  CHECK(oscnet_save_buffer(net, nullptr, 0, &length) == OSCNET_OK, oscnet_last_error());
  std::string text(static_cast<std::size_t>(length) + 1, '#');
  CHECK(oscnet_save_buffer(net, &text[0], length + 1, &length) == OSCNET_OK, oscnet_last_error());
  CHECK(text.back() == '\0', text);
  text.pop_back();
  return text;
}

std::vector<double> weights_of(const oscnet_network* net) {
  const int count = oscnet_weights_count(net);
  std::vector<double> weights(static_cast<std::size_t>(count));
  CHECK(oscnet_get_weights(net, weights.data(), count) == count, oscnet_last_error());
  return weights;
}

JsonValue parsed(const std::string& text) {
  try {
    return oscnet::parse_json(text);
  } catch (const oscnet::JsonError& error) {
    fuzz_readers::violated(__FILE__, __LINE__, "an accepted or written text is JSON", error.what());
  }
}

// The network holds what the accepted document says, and the text written for it says the same
// with the library's names: the loss only when it is not the squared error, no key that was not
// there, the params bit for bit.
void check_network(const oscnet_network* net, const JsonValue& given, const JsonValue& written,
                   const std::string& text) {
  CHECK(is_whole(given.find("inputs"), oscnet_input_size(net)), text);
  CHECK(is_whole(given.find("outputs"), oscnet_output_size(net)), text);
  CHECK(written.members.size() <= given.members.size(), text);
  for (const char* key : {"format", "version", "inputs", "outputs"}) {
    const JsonValue* a = given.find(key);
    const JsonValue* b = written.find(key);
    CHECK(a != nullptr && b != nullptr && a->kind == b->kind && a->text == b->text &&
              a->number == b->number,
          text);
  }
  const JsonValue& layers = *given.find("layers");
  const JsonValue& layers_written = *written.find("layers");
  CHECK(layers.items.size() == layers_written.items.size(), text);
  for (std::size_t l = 0; l < layers.items.size(); ++l) {
    CHECK(layers.items[l].find("units")->number == layers_written.items[l].find("units")->number,
          text);
    CHECK(layers.items[l].find("activation")->text ==
              layers_written.items[l].find("activation")->text,
          text);
  }
  const JsonValue* loss = given.find("loss");
  const bool softmax = loss != nullptr && loss->text == "softmax";
  CHECK(oscnet_get_loss(net) ==
            (softmax ? OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY : OSCNET_LOSS_SQUARED_ERROR),
        text);
  CHECK((written.find("loss") != nullptr) == softmax, text);

  const std::vector<double> weights = weights_of(net);
  const JsonValue& params = *given.find("params");
  CHECK(params.items.empty() && params.numbers.size() == weights.size(), text);
  CHECK(std::memcmp(params.numbers.data(), weights.data(), weights.size() * sizeof(double)) == 0,
        text);
  for (double w : weights) CHECK(std::isfinite(w), text);

  for (int kind = 0; kind < 3; ++kind) {
    const JsonValue* names = given.find(kKinds[kind]);
    CHECK((names != nullptr) == (written.find(kKinds[kind]) != nullptr), text);
    const int width =
        kind == OSCNET_NAMES_INPUTS ? oscnet_input_size(net) : oscnet_output_size(net);
    for (int i = 0; i < width; ++i) {
      const char* name = oscnet_get_name(net, kind, i);
      CHECK((name != nullptr) == (names != nullptr), text);
      CHECK(oscnet_last_status() == OSCNET_OK, text);
      // A C string ends at the first NUL a name may hold.
      if (name != nullptr) CHECK(names->items[i].text.c_str() == std::string(name), text);
    }
  }
}

// Outputs of one row of inputs, all zeros but one.
std::vector<double> outputs_of(oscnet_network* net, int hot) {
  std::vector<double> x(static_cast<std::size_t>(oscnet_input_size(net)), 0.0);
  x[static_cast<std::size_t>(hot) % x.size()] = 0.5;
  std::vector<double> y(static_cast<std::size_t>(oscnet_output_size(net)));
  CHECK(oscnet_predict(net, x.data(), y.data()) == OSCNET_OK, oscnet_last_error());
  return y;
}

bool same_values(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  }
  return a.size() == b.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  oscnet_network* net = oscnet_load_buffer(text.data(), static_cast<long long>(size), kSeed);
  if (net == nullptr) {
    CHECK(oscnet_last_status() == OSCNET_ERROR_ARGUMENT, oscnet_last_error());
    fuzz_readers::check_message(oscnet_last_error(), "oscnet_load_buffer: ");
    return 0;
  }
  CHECK(oscnet_last_status() == OSCNET_OK && oscnet_last_error()[0] == '\0', text);
  const std::string written = text_of(net);
  check_network(net, parsed(text), parsed(written), text);

  // The written text loads to a network that writes the same text, and, drawing from the same
  // seed, predicts the same.
  oscnet_network* again =
      oscnet_load_buffer(written.data(), static_cast<long long>(written.size()), kSeed);
  CHECK(again != nullptr, oscnet_last_error());
  CHECK(text_of(again) == written, written);
  for (int hot = 0; hot < 3; ++hot)
    CHECK(same_values(outputs_of(net, hot), outputs_of(again, hot)), written);
  oscnet_destroy(again);
  oscnet_destroy(net);
  return 0;
}
