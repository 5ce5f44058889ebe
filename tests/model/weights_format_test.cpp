// The oscnet-weights text: exactly what Python's json module and oscnet-train write, every bit
// back, and every way a text can be unusable, each with its message.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "model/model_errors.h"
#include "model/weights_format.h"
#include "oscnet.h"

namespace oscnet {
namespace {

constexpr int kRelu = 0, kSigmoid = 1, kTanh = 2, kLee = 3;

// Compares the raw bytes rather than using ==, so -0.0 and 0.0 count as different and a sign or
// last-bit change in any weight fails the test. The size check comes first, so memcmp never reads
// past the shorter vector, and two empty vectors compare zero bytes and match.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

// Builds a model with params left empty for each test to fill. Loss and names keep SavedModel's
// defaults, which the loss test shows are written without a "loss" key and read back as the
// squared error.
SavedModel model_of(int inputs, std::vector<int> units, std::vector<int> codes, int outputs) {
  SavedModel model;
  model.inputs = inputs;
  model.outputs = outputs;
  model.units = std::move(units);
  model.codes = std::move(codes);
  return model;
}

// The message parse_weights_text throws, or "" when it reads the text.
std::string refusal(const std::string& text) {
  // Only FormatError is caught, so any other exception escapes and fails the calling test instead
  // of reading as a refusal.
  try {
    parse_weights_text(text);
  } catch (const FormatError& error) {
    return error.what();
  }
  return "";
}

TEST(WeightsFormat, WritesWhatPythonsJsonModuleWrites) {
  // Five one-unit layers after one input and before one output need (1+1)·1 five times plus
  // (1+1)·1 for the output, which is 12 weights, one for each value below.
  SavedModel model = model_of(1, {1, 1, 1, 1, 1}, {kRelu, kSigmoid, kTanh, kLee, kNoActivation}, 1);
  // The values sit where Python's float repr changes form: 0.0001 against 1e-05, 1e15 written out
  // in full against 1e+16, the smallest subnormal, the most negative double, a signed zero, and
  // 123456789012345678.0 shortened to its 17 significant digits.
  model.params = {0.1,
                  -0.0,
                  1e-05,
                  2.0,
                  1e+16,
                  -2.5e-07,
                  1.0 / 3.0,
                  0.0001,
                  1e15,
                  5e-324,
                  -1.7976931348623157e+308,
                  123456789012345678.0};
  // python3: json.dumps(document) + "\n" for the same document.
  const std::string expected =
      "{\"format\": \"oscnet-weights\", \"version\": 1, \"inputs\": 1, \"outputs\": 1, "
      "\"layers\": [{\"units\": 1, \"activation\": \"relu\"}, {\"units\": 1, \"activation\": "
      "\"sigmoid\"}, {\"units\": 1, \"activation\": \"tanh\"}, {\"units\": 1, \"activation\": "
      "\"lee\"}, {\"units\": 1, \"activation\": \"none\"}], \"params\": [0.1, -0.0, 1e-05, 2.0, "
      "1e+16, -2.5e-07, 0.3333333333333333, 0.0001, 1000000000000000.0, 5e-324, "
      "-1.7976931348623157e+308, 1.2345678901234568e+17]}\n";
  EXPECT_EQ(weights_text(model), expected);

  // Reading the expected text back checks the parser against Python's output directly, not only
  // against this library's writer.
  const SavedModel back = parse_weights_text(expected);
  EXPECT_EQ(back.inputs, 1);
  EXPECT_EQ(back.outputs, 1);
  EXPECT_EQ(back.units, model.units);
  EXPECT_EQ(back.codes, model.codes);
  // The text has no "loss" key, and a missing loss reads as the squared error.
  EXPECT_EQ(back.loss, OSCNET_LOSS_SQUARED_ERROR);
  EXPECT_TRUE(same_bits(back.params, model.params));
}

TEST(WeightsFormat, ACodeWithoutAnActivationIsWrittenNone) {
  // Codes 4 and -7 match none of relu, sigmoid, tanh or lee. Each layer needs (1+1)·1 weights, and
  // the output needs (1+1)·1 more.
  SavedModel model = model_of(1, {1, 1}, {4, -7}, 1);
  model.params.assign(2 + 2 + 2, 0.5);
  const std::string text = weights_text(model);
  EXPECT_NE(text.find("[{\"units\": 1, \"activation\": \"none\"}, {\"units\": 1, \"activation\": "
                      "\"none\"}]"),
            std::string::npos)
      << text;
  // An unknown code comes back as kNoActivation, so the original number is not kept through a
  // round trip.
  EXPECT_EQ(parse_weights_text(text).codes, (std::vector<int>{kNoActivation, kNoActivation}));
}

TEST(WeightsFormat, RoundTripsEveryBit) {
  SavedModel model = model_of(3, {4, 5}, {kTanh, kLee}, 2);
  // The fixed seed makes the same 53 patterns, and so any failure, repeat on every run.
  std::mt19937_64 random(7);
  // Random bit patterns, so that every exponent and last digit is exercised.
  while (model.params.size() < (3 + 1) * 4 + (4 + 1) * 5 + (5 + 1) * 2) {
    const std::uint64_t bits = random();
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    // NaN and infinite patterns are skipped because weights_text refuses them, as
    // RefusesWeightsJsonCannotHold shows.
    if (std::isfinite(value)) model.params.push_back(value);
  }
  const std::string text = weights_text(model);
  const SavedModel back = parse_weights_text(text);
  EXPECT_EQ(back.units, model.units);
  EXPECT_EQ(back.codes, model.codes);
  EXPECT_TRUE(same_bits(back.params, model.params));
  // Writing the parsed model again must give the same text, so the written digits are stable as
  // well as exact.
  EXPECT_EQ(weights_text(back), text);
}

TEST(WeightsFormat, TheLossIsKeptByNameAndTheSquaredErrorNeedsNoKey) {
  SavedModel model = model_of(1, {1}, {kTanh}, 2);
  // (1+1)·1 weights for the tanh layer plus (1+1)·2 for the two outputs makes 6.
  model.params.assign(6, 0.5);
  const std::string plain = weights_text(model);
  EXPECT_EQ(plain.find("\"loss\""), std::string::npos) << plain;
  EXPECT_EQ(parse_weights_text(plain).loss, OSCNET_LOSS_SQUARED_ERROR);
  model.loss = OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY;
  const std::string softmax = weights_text(model);
  // Where Python puts it: after the layers, before the params.
  EXPECT_NE(softmax.find("\"activation\": \"tanh\"}], \"loss\": \"softmax\", \"params\": ["),
            std::string::npos)
      << softmax;
  EXPECT_EQ(parse_weights_text(softmax).loss, OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY);
  // Named explicitly, the squared error reads as itself.
  std::string named = plain;
  // A replace of length 0 inserts the loss member just before ", \"params\"".
  named.replace(named.find(", \"params\""), 0, ", \"loss\": \"squared_error\"");
  EXPECT_EQ(parse_weights_text(named).loss, OSCNET_LOSS_SQUARED_ERROR);
  for (const std::string& bad : {std::string("\"hinge\""), std::string("1"), std::string("null")}) {
    std::string text = softmax;
    // 9 is the length of "softmax" with its two quotes, so the whole JSON string is swapped for
    // each bad value.
    text.replace(text.find("\"softmax\""), 9, bad);
    EXPECT_NE(refusal(text).find("\"loss\" is not squared_error or softmax"), std::string::npos)
        << text;
  }
}

TEST(WeightsFormat, RefusesTheSoftmaxOfOneOutput) {
  SavedModel model = model_of(1, {1}, {kTanh}, 1);
  // The 4 weights match the layout, so the only thing left to refuse is the loss. weights_text
  // writes this model, and only the parser rejects it.
  model.params.assign(4, 0.5);
  model.loss = OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY;
  EXPECT_EQ(refusal(weights_text(model)),
            "not a valid oscnet weights file: the softmax loss needs at least 2 outputs; the file "
            "has 1");
}

TEST(WeightsFormat, RefusesWeightsJsonCannotHold) {
  SavedModel model = model_of(1, {1}, {kNoActivation}, 1);
  model.params = {0.5, 0.5, 0.5, 0.5};
  // HUGE_VAL is positive infinity on IEEE doubles, so the three cases are NaN and both infinities.
  for (const double bad : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    // Index 2 is what the expected message names as "weight 2".
    model.params[2] = bad;
    try {
      weights_text(model);
      // ADD_FAILURE records the failure and carries on, so the remaining bad values are still
      // tried.
      ADD_FAILURE() << bad << " was written";
    } catch (const FormatError& error) {
      EXPECT_STREQ(error.what(),
                   "weight 2 is not a finite number, and the weights file (strict JSON) holds "
                   "finite numbers only");
    }
  }
}

TEST(WeightsFormat, KeepsTheNamesOfEachKindWhereTheTrainerPutsThem) {
  SavedModel model = model_of(2, {1}, {kTanh}, 2);
  // (2+1)·1 weights for the layer plus (1+1)·2 for the outputs makes 7.
  model.params.assign(3 + 4, 0.25);
  model.names.lists[OSCNET_NAMES_INPUTS] = {"x \"1\"", "back\\slash"};
  model.names.lists[OSCNET_NAMES_TARGETS] = {
      "sp\xC3\xA9"
      "cies",
      "\t"};
  // The two-argument constructor keeps the embedded NUL, which building from a C string would cut
  // off at "nul".
  model.names.lists[OSCNET_NAMES_CLASSES] = {"", std::string("nul\0byte", 8)};
  const std::string text = weights_text(model);
  EXPECT_NE(
      text.find("}], \"input_names\": [\"x \\\"1\\\"\", \"back\\\\slash\"], \"target_names\": "
                "[\"sp\xC3\xA9"
                "cies\", \"\\u0009\"], \"class_names\": [\"\", "
                "\"nul\\u0000byte\"], \"params\": ["),
      std::string::npos)
      << text;
  const SavedModel back = parse_weights_text(text);
  for (int kind = 0; kind < ColumnNames::kKinds; ++kind) {
    EXPECT_EQ(back.names.lists[kind], model.names.lists[kind]) << kind;
  }
  EXPECT_EQ(weights_text(back), text);
  // Without names, the text is as before them.
  model.names = ColumnNames();
  // With every list empty, no key containing "names" is written at all.
  EXPECT_EQ(weights_text(model).find("names"), std::string::npos);
}

TEST(WeightsFormat, ReadsEscapesAndRawBytesInNamesAsTheyStand) {
  // Python writes \u escapes (ensure_ascii); oscnet-train writes the bytes of its CSV header,
  // whatever their encoding.
  const std::string text =
      "{\"format\": \"oscnet-weights\", \"version\": 1, \"inputs\": 2, \"outputs\": 1, "
      "\"layers\": [{\"units\": 1, \"activation\": \"relu\"}], \"input_names\": [\"caf\\u00e9\", "
      "\"caf\xE9\"], \"params\": [1, 2, 3, 4, 5]}";
  const SavedModel model = parse_weights_text(text);
  EXPECT_EQ(model.names.lists[OSCNET_NAMES_INPUTS],
            (std::vector<std::string>{"caf\xC3\xA9", "caf\xE9"}));
}

// A valid text, 1 input -> 2 tanh units -> 1 output, with one member replaced, dropped
// (nullopt) or added.
std::string document(const std::string& key = "", const std::optional<std::string>& value = {}) {
  // The 7 params are (1+1)·2 for the tanh layer plus (2+1)·1 for the output.
  std::vector<std::pair<std::string, std::string>> members = {
      {"format", "\"oscnet-weights\""},
      {"version", "1"},
      {"inputs", "1"},
      {"outputs", "1"},
      {"layers", "[{\"units\": 2, \"activation\": \"tanh\"}]"},
      {"params", "[1, 2, 3, 4, 5, 6, 7]"}};
  // With an empty key nothing is replaced, and found starts true so nothing is appended.
  bool found = key.empty();
  std::string text = "{";
  for (const auto& [name, written] : members) {
    const bool replaced = name == key;
    found = found || replaced;
    // A nullopt value drops the member entirely, which is how the missing-key cases are built.
    if (replaced && !value) continue;
    // A size above 1 means a member already follows the "{", so every member but the first is
    // preceded by ", ".
    if (text.size() > 1) text += ", ";
    text += "\"" + name + "\": " + (replaced ? *value : written);
  }
  // A key that none of the members match is appended last with the given value, as in the
  // unknown-key and names cases.
  if (!found) text += ", \"" + key + "\": " + *value;
  return text + "}";
}

TEST(WeightsFormat, ReadsTheValidText) {
  const SavedModel model = parse_weights_text(document());
  EXPECT_EQ(model.inputs, 1);
  EXPECT_EQ(model.outputs, 1);
  EXPECT_EQ(model.units, std::vector<int>{2});
  EXPECT_EQ(model.codes, std::vector<int>{kTanh});
  EXPECT_EQ(model.params, (std::vector<double>{1, 2, 3, 4, 5, 6, 7}));
  for (int kind = 0; kind < ColumnNames::kKinds; ++kind) {
    EXPECT_TRUE(model.names.lists[kind].empty());
  }
}

// Widths 2^31 - 1 five times, then 4 and 1: (2^31)(2^31 - 1) four times, 2^31 * 4 and 5 * 1,
// 2^64 + 5 weights in all, which a 64-bit count that wrapped around would take for 5.
std::string wrapping_layout() {
  std::string layers = "[";
  // After the input width of 2^31 - 1 come these four layers of the same width, and then a final
  // layer of 4.
  for (int l = 0; l < 4; ++l) layers += "{\"units\": 2147483647, \"activation\": \"tanh\"}, ";
  layers += "{\"units\": 4, \"activation\": \"none\"}]";
  std::string text = document("inputs", "2147483647");
  const std::string old_layers = "[{\"units\": 2, \"activation\": \"tanh\"}]";
  text.replace(text.find(old_layers), old_layers.size(), layers);
  const std::string old_params = "[1, 2, 3, 4, 5, 6, 7]";
  // Exactly 5 params, the same count the wrapped total would give, so only an exact count can
  // refuse the text.
  return text.replace(text.find(old_params), old_params.size(), "[1, 2, 3, 4, 5]");
}

TEST(WeightsFormat, RefusesUnusableTextsSayingWhy) {
  // Each with the words of the message that say what is wrong.
  const std::pair<std::string, std::string> refused[] = {
      {"not json", "not JSON (line 1, column 1: not a JSON value)"},
      {"", "not JSON (line 1, column 1: not a JSON value)"},
      {"[1, 2]", "the top level is not a JSON object"},
      {document() + " {}", "not JSON (line 1, column "},
      {document().substr(0, 60), "not JSON (line 1, column 61: "},
      {document("format", "\"oscnet-weight\""), "\"format\" is not \"oscnet-weights\""},
      {document("format", "1"), "\"format\" is not \"oscnet-weights\""},
      {document("version", "2"), "\"version\" is not 1; this library reads version 1"},
      {document("version", "1.0"), "\"version\" is not 1"},
      {document("version", "\"1\""), "\"version\" is not 1"},
      {document("format", std::nullopt), "\"format\" is not"},
      {document("version", std::nullopt), "\"version\" is not 1"},
      {document("inputs", std::nullopt), "missing \"inputs\""},
      {document("outputs", std::nullopt), "missing \"outputs\""},
      {document("layers", std::nullopt), "missing \"layers\""},
      {document("params", std::nullopt), "missing \"params\""},
      {document("bias", "0"), "unknown key \"bias\""},
      {document(std::string(100, 'k'), "0"), "unknown key \"" + std::string(40, 'k') + "...\""},
      {document("inputs", "0"), "\"inputs\" must be a whole number from 1 to 2147483647"},
      {document("inputs", "1.5"), "\"inputs\" must be"},
      {document("inputs", "\"4\""), "\"inputs\" must be"},
      {document("inputs", "-1"), "\"inputs\" must be"},
      {document("inputs", "1e0"), "\"inputs\" must be"},
      {document("inputs", "2147483648"), "\"inputs\" must be"},
      {document("outputs", "0"), "\"outputs\" must be"},
      {document("layers", "[]"), "\"layers\" must be a non-empty list"},
      {document("layers", "{\"units\": 2, \"activation\": \"tanh\"}"), "\"layers\" must be"},
      {document("layers", "[{\"units\": 2, \"activation\": \"softmax\"}]"),
       "layers[0] activation is not relu, sigmoid, tanh, lee or none"},
      {document("layers", "[{\"units\": 2, \"activation\": 2}]"), "layers[0] activation"},
      {document("layers", "[{\"units\": 2, \"activation\": \"tanh\", \"bias\": 1}]"),
       "layers[0] must be {\"units\": ..., \"activation\": ...}"},
      {document("layers", "[{\"units\": 2}]"), "layers[0] must"},
      {document("layers", "[[2, \"tanh\"]]"), "layers[0] must"},
      {document("layers", "[{\"units\": 0, \"activation\": \"tanh\"}]"),
       "layers[0] units must be a whole number from 1 to 2147483647"},
      {document("layers", "[{\"units\": 2.0, \"activation\": \"tanh\"}]"), "layers[0] units"},
      {document("params", "7"), "\"params\" must be a list of numbers"},
      {document("params", "[1, 2, 3, 4, 5, 6, \"7\"]"), "params[6] is not a number"},
      {document("params", "[1, 2, 3, 4, 5, 6, null]"), "params[6] is not a number"},
      {document("params", "[1, 2, 3, 4, 5, 6]"),
       "it holds 6 params, and its inputs, layers and outputs need 7"},
      {document("params", "[1, 2, 3, 4, 5, 6, 7, 8]"), "holds 8 params"},
      {document("params", "[1, 2, 3, 4, 5, 6, 1e999]"), "is beyond the range of doubles)"},
      {wrapping_layout(),
       "it holds 5 params, and its inputs, layers and outputs need more than "
       "any file can hold"},
      {document("input_names", "[\"a\", \"b\"]"),
       "\"input_names\" must be a list of 1 strings, one per input"},
      {document("input_names", "[]"), "\"input_names\" must be"},
      {document("target_names", "[1]"),
       "\"target_names\" must be a list of 1 strings, one per "
       "output"},
      {document("class_names", "\"yes\""), "\"class_names\" must be"},
      {document("class_names", "[[\"a\"]]"), "\"class_names\" must be"},
      {document("class_names", "[\"a\", 1]"), "\"class_names\" must be"},
      {"{\"format\": \"oscnet-weights\", \"format\": \"oscnet-weights\"}",
       "the key \"format\" appears twice"},
      {std::string(1000, '[') + std::string(1000, ']'), "nested too deeply"},
  };
  for (const auto& [text, fault] : refused) {
    const std::string message = refusal(text);
    // rfind with position 0 can only match at the start, so this checks the message begins with
    // the common prefix.
    EXPECT_EQ(message.rfind("not a valid oscnet weights file: ", 0), 0u) << message;
    // Only the fault's words are required, so each message may carry more detail after them.
    EXPECT_NE(message.find(fault), std::string::npos) << message << "\n  for " << text;
  }
}

TEST(WeightsFormat, CountsTheParamsOfHugeLayersWithoutOverflow) {
  // 1 input, one layer of 2^31 - 1 units, 2^31 - 1 outputs: 2 (2^31 - 1) + 2^31 (2^31 - 1).
  std::string text = document("outputs", "2147483647");
  const std::string old_layers = "[{\"units\": 2, \"activation\": \"tanh\"}]";
  text.replace(text.find(old_layers), old_layers.size(),
               "[{\"units\": 2147483647, \"activation\": \"tanh\"}]");
  // 2·(2^31 - 1) + 2^31·(2^31 - 1) = 4294967294 + 4611686016279904256 = 4611686020574871550. This
  // is below 2^63, so it only prints right if the count is made with wide enough arithmetic.
  EXPECT_NE(refusal(text).find("need 4611686020574871550"), std::string::npos) << refusal(text);
}

TEST(WeightsFormat, EveryCutOfAValidTextIsRefused) {
  SavedModel model = model_of(2, {3}, {kLee}, 2);
  // (2+1)·3 + (3+1)·2 = 9 + 8 = 17 weights. Together with the softmax loss and names, the text
  // contains every optional member.
  model.params.assign((2 + 1) * 3 + (3 + 1) * 2, -0.125);
  model.loss = OSCNET_LOSS_SOFTMAX_CROSS_ENTROPY;
  model.names.lists[OSCNET_NAMES_INPUTS] = {"a", "b"};
  model.names.lists[OSCNET_NAMES_CLASSES] = {"yes", "no"};
  const std::string text = weights_text(model);
  // Without its closing brace and line end, or any shorter: never a model.
  for (std::size_t length = 0; length + 2 < text.size(); ++length) {
    const std::string message = refusal(text.substr(0, length));
    EXPECT_EQ(message.rfind("not a valid oscnet weights file: not JSON (line 1, column ", 0), 0u)
        << length << ": " << message;
  }
  // Dropping only the trailing newline still reads, so the line end is optional after the closing
  // brace.
  EXPECT_EQ(refusal(text.substr(0, text.size() - 1)), "");
}

}  // namespace
}  // namespace oscnet
