#pragma once

// The oscnet-weights format, version 1, as oscnet-train and the Python package write it:
//   {"format": "oscnet-weights", "version": 1, "inputs": 4, "outputs": 1,
//    "layers": [{"units": 16, "activation": "tanh"}], "params": [0.1, ...]}
// "loss" (the library's loss name) follows "layers" for a network whose loss is not the squared
// error; "input_names", "target_names" and "class_names" (lists of strings, one per input or
// output) follow where names are recorded; "params" comes last. Files without the optional
// keys read as ever: the squared error, no names.

#include <string>
#include <string_view>

#include "model/read_work.h"
#include "model/saved_model.h"

namespace oscnet {

/// The file's text: one line of strict JSON ending in a newline, laid out as Python's json
/// module lays it out, numbers in their shortest round-trip form. Throws FormatError if a
/// weight is not finite, since JSON cannot hold it.
std::string weights_text(const SavedModel& model);

/// Reads and checks a file's text. Throws FormatError for one that is not strict JSON, has
/// missing, unknown or mistyped keys, a loss its outputs are too few for, names that are not
/// strings or number other than the inputs or outputs, or params that do not number exactly
/// what its widths and layers need. Memory holds the text and 8 bytes per weight. `work`, if
/// given, counts the bytes looked at and the keys compared.
SavedModel parse_weights_text(std::string_view text, ReadWork* work = nullptr);

}  // namespace oscnet
