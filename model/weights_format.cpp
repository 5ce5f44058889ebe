/*
 * Converts between a SavedModel and its oscnet-weights JSON text. weights_text writes the header,
 * one object per hidden layer, the loss only when it is not squared error, any non-empty name
 * lists, and the params last. parse_weights_text runs the JSON reader, then checks format,
 * version, required and unknown keys, widths, layers, loss, params and names in turn. It finishes
 * by checking that the params count matches the widths. Every fault throws a FormatError with one
 * common prefix. Activation and loss names are looked up by code from 0 until a code has no name.
 */
#include "model/weights_format.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "model/json_reader.h"
#include "model/json_writer.h"
#include "model/model_errors.h"
#include "model/text_excerpt.h"
#include "network/activation_table.h"
#include "network/loss_table.h"

namespace oscnet {
namespace {

constexpr const char* kFormat = "oscnet-weights";
constexpr int kVersion = 1;
// Every file must hold these keys; "loss" and the names keys are optional.
constexpr const char* kKeys[] = {"format", "version", "inputs", "outputs", "layers", "params"};
constexpr const char* kNone = "none";

// A code that names no activation is written as "none".
const char* activation_name(int code) {
  const Activation* activation = activation_of(code);
  return activation != nullptr ? activation->name : kNone;
}

// "a, b or c": every name `name_of` gives from code 0 on, and `extra` last when given.
template <typename NameOf>
std::string names_list(NameOf name_of, const char* extra = nullptr) {
  std::vector<std::string> names;
  // Collection stops at the first code whose name is null, so the table's codes are taken to run
  // from 0 without gaps.
  for (int code = 0; const char* name = name_of(code); ++code) names.emplace_back(name);
  if (extra != nullptr) names.emplace_back(extra);
  std::string text;
  for (std::size_t k = 0; k < names.size(); ++k) {
    // ", " goes between names and " or " before the last one; a single name gets neither.
    if (k > 0) text += k + 1 == names.size() ? " or " : ", ";
    text += names[k];
  }
  return text;
}

const char* activation_name_or_null(int code) {
  const Activation* activation = activation_of(code);
  return activation != nullptr ? activation->name : nullptr;
}

const char* loss_name_or_null(int code) {
  const Loss* loss = loss_of(code);
  return loss != nullptr ? loss->name : nullptr;
}

// Only a number written without a fraction or exponent passes, so "1.0" is refused even though its
// value is in range.
bool is_whole(const JsonValue* value, double low, double high) {
  return value != nullptr && value->kind == JsonValue::Kind::number && value->whole_number &&
         value->number >= low && value->number <= high;
}

// Weights and biases of a network of these widths; UINT64_MAX when that many or more.
std::uint64_t params_needed(const SavedModel& model) {
  std::vector<std::uint64_t> widths{static_cast<std::uint64_t>(model.inputs)};
  for (const int units : model.units) widths.push_back(static_cast<std::uint64_t>(units));
  widths.push_back(static_cast<std::uint64_t>(model.outputs));
  std::uint64_t total = 0;
  for (std::size_t l = 0; l + 1 < widths.size(); ++l) {
    // Widths are below 2^31, so one layer's count stays below 2^62.
    const std::uint64_t layer = (widths[l] + 1) * widths[l + 1];
    // The sum stops at UINT64_MAX instead of wrapping, and the caller reports that as more than
    // any file can hold.
    if (layer >= UINT64_MAX - total) return UINT64_MAX;
    total += layer;
  }
  return total;
}

}  // namespace

std::string weights_text(const SavedModel& model) {
  // Every weight is checked before any text is built, and the error gives the index of the first
  // non-finite one.
  for (std::size_t i = 0; i < model.params.size(); ++i) {
    if (!std::isfinite(model.params[i])) {
      throw FormatError("weight " + std::to_string(i) +
                        " is not a finite number, and the weights file (strict JSON) holds "
                        "finite numbers only");
    }
  }
  std::string text = "{\"format\": \"" + std::string(kFormat) +
                     "\", \"version\": " + std::to_string(kVersion) +
                     ", \"inputs\": " + std::to_string(model.inputs) +
                     ", \"outputs\": " + std::to_string(model.outputs) + ", \"layers\": [";
  // codes is read at the same index as units, so it needs at least as many entries as units.
  for (std::size_t l = 0; l < model.units.size(); ++l) {
    if (l > 0) text += ", ";
    text += "{\"units\": " + std::to_string(model.units[l]) +
            ", \"activation\": " + json_string(activation_name(model.codes[l])) + "}";
  }
  text += "]";
  // The squared error is every file's loss unless one says otherwise: files of it stay as they
  // were before losses were saved.
  if (model.loss != OSCNET_LOSS_SQUARED_ERROR) {
    text += ", \"loss\": " + json_string(loss_of(model.loss)->name);
  }
  for (int kind = 0; kind < ColumnNames::kKinds; ++kind) {
    const std::vector<std::string>& names = model.names.lists[kind];
    if (names.empty()) continue;
    text += std::string(", \"") + names_key(kind) + "\": [";
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i > 0) text += ", ";
      text += json_string(names[i]);
    }
    text += "]";
  }
  text += ", \"params\": [";
  // About what a weight takes, so that the text grows once rather than by doubling.
  text.reserve(text.size() + model.params.size() * 24 + 3);
  for (std::size_t i = 0; i < model.params.size(); ++i) {
    if (i > 0) text += ", ";
    append_double(text, model.params[i]);
  }
  return text + "]}\n";
}

SavedModel parse_weights_text(std::string_view text, ReadWork* work) {
  const auto bad = [](const std::string& message) {
    return FormatError("not a valid oscnet weights file: " + message);
  };
  JsonValue document;
  try {
    document = parse_json(text, work);
  } catch (const JsonError& error) {
    // The JSON reader's message is kept inside the new one, so the line and column survive.
    throw bad(std::string("not JSON (") + error.what() + ")");
  }
  if (document.kind != JsonValue::Kind::object) throw bad("the top level is not a JSON object");
  const JsonValue* format = document.find("format");
  if (format == nullptr || format->kind != JsonValue::Kind::string || format->text != kFormat) {
    throw bad(std::string("\"format\" is not \"") + kFormat + "\"");
  }
  // The version must be written as the whole number 1; "1.0" or a string fails here.
  if (!is_whole(document.find("version"), kVersion, kVersion)) {
    throw bad("\"version\" is not " + std::to_string(kVersion) + "; this library reads version " +
              std::to_string(kVersion));
  }
  // Missing keys are reported before unknown ones.
  for (const char* key : kKeys) {
    if (document.find(key) == nullptr) throw bad(std::string("missing \"") + key + "\"");
  }
  for (const auto& member : document.members) {
    bool known = member.first == "loss";
    for (const char* key : kKeys) known = known || member.first == key;
    for (int kind = 0; kind < ColumnNames::kKinds; ++kind) {
      known = known || member.first == names_key(kind);
    }
    if (!known) throw bad("unknown key \"" + excerpt(member.first) + "\"");
  }

  SavedModel model;
  // Each width must be a whole number from 1 to INT_MAX, so 0 and 2.5 are refused.
  for (const char* key : {"inputs", "outputs"}) {
    const JsonValue* width = document.find(key);
    if (!is_whole(width, 1, INT_MAX)) {
      throw bad(std::string("\"") + key + "\" must be a whole number from 1 to " +
                std::to_string(INT_MAX));
    }
    (std::strcmp(key, "inputs") == 0 ? model.inputs : model.outputs) =
        static_cast<int>(width->number);
  }

  const JsonValue& layers = *document.find("layers");
  // An array that holds only numbers keeps them in numbers and leaves items empty, so "layers":
  // [1, 2] is refused here as well.
  if (layers.kind != JsonValue::Kind::array || layers.items.empty()) {
    throw bad("\"layers\" must be a non-empty list");
  }
  for (std::size_t l = 0; l < layers.items.size(); ++l) {
    const JsonValue& layer = layers.items[l];
    const std::string where = "layers[" + std::to_string(l) + "]";
    // A layer must hold exactly the two keys units and activation, so any extra key in a layer is
    // refused.
    if (layer.kind != JsonValue::Kind::object || layer.members.size() != 2 ||
        layer.find("units") == nullptr || layer.find("activation") == nullptr) {
      throw bad(where + " must be {\"units\": ..., \"activation\": ...}");
    }
    if (!is_whole(layer.find("units"), 1, INT_MAX)) {
      throw bad(where + " units must be a whole number from 1 to " + std::to_string(INT_MAX));
    }
    const JsonValue& activation = *layer.find("activation");
    // A start below kNoActivation marks "no match yet". "none" and then each table name can raise
    // it.
    int code = kNoActivation - 1;
    if (activation.kind == JsonValue::Kind::string) {
      if (activation.text == kNone) code = kNoActivation;
      for (int known = 0; const char* name = activation_name_or_null(known); ++known) {
        if (activation.text == name) code = known;
      }
    }
    if (code < kNoActivation) {
      throw bad(where + " activation is not " + names_list(activation_name_or_null, kNone));
    }
    model.units.push_back(static_cast<int>(layer.find("units")->number));
    model.codes.push_back(code);
  }

  // Without "loss", the model keeps its default of squared error, matching what weights_text
  // leaves out.
  if (const JsonValue* loss = document.find("loss")) {
    const Loss* named = nullptr;
    // When the value is not a string, the loop does not run, so named stays null and the value is
    // refused.
    for (int code = 0; loss->kind == JsonValue::Kind::string && loss_of(code) != nullptr; ++code) {
      if (loss->text == loss_of(code)->name) named = loss_of(code);
    }
    if (named == nullptr) throw bad("\"loss\" is not " + names_list(loss_name_or_null));
    // A loss whose table entry needs more outputs than the file has is refused, with both counts
    // in the message.
    if (model.outputs < named->min_outputs) {
      throw bad(std::string("the ") + named->name + " loss needs at least " +
                std::to_string(named->min_outputs) + " outputs; the file has " +
                std::to_string(model.outputs));
    }
    model.loss = named->code;
  }

  JsonValue& params = *document.find("params");
  // One non-number moves the whole array into items, where this loop finds it. An all-number list
  // leaves items empty and passes. An empty list also passes, and the count check at the end
  // refuses it.
  if (params.kind != JsonValue::Kind::array) throw bad("\"params\" must be a list of numbers");
  for (std::size_t i = 0; i < params.items.size(); ++i) {
    if (params.items[i].kind != JsonValue::Kind::number) {
      throw bad("params[" + std::to_string(i) + "] is not a number");
    }
  }
  // The reader keeps a list of numbers as doubles already: taken, not copied.
  model.params = std::move(params.numbers);

  for (int kind = 0; kind < ColumnNames::kKinds; ++kind) {
    JsonValue* list = document.find(names_key(kind));
    if (list == nullptr) continue;
    const bool inputs = names_per_input(kind);
    const auto width = static_cast<std::size_t>(inputs ? model.inputs : model.outputs);
    // A list of numbers fills numbers and is refused. An empty list [] fails the size check, since
    // every width is at least 1.
    const bool strings =
        list->kind == JsonValue::Kind::array && list->numbers.empty() &&
        std::all_of(list->items.begin(), list->items.end(),
                    [](const JsonValue& item) { return item.kind == JsonValue::Kind::string; });
    if (!strings || list->items.size() != width) {
      throw bad(std::string("\"") + names_key(kind) + "\" must be a list of " +
                std::to_string(width) + " strings, one per " + (inputs ? "input" : "output"));
    }
    // The texts are moved out of the local document instead of being copied.
    for (JsonValue& item : list->items) model.names.lists[kind].push_back(std::move(item.text));
  }

  // The count is checked last because it needs the widths, layers and params all read. With the 26
  // from the example above, 25 or 27 params are refused.
  const std::uint64_t needed = params_needed(model);
  if (model.params.size() != needed) {
    const std::string count =
        needed == UINT64_MAX ? "more than any file can hold" : std::to_string(needed);
    throw bad("it holds " + std::to_string(model.params.size()) +
              " params, and its inputs, layers and outputs need " + count);
  }
  return model;
}

}  // namespace oscnet
