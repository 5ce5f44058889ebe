#ifndef OSCNET_TRAINER_INPUT_MODEL_FILE_H
#define OSCNET_TRAINER_INPUT_MODEL_FILE_H

#include <cstdint>
#include <string>
#include <vector>

#include "oscnet.h"
#include "trainer/command_line/activation.h"
#include "trainer/running/network_handle.h"

namespace trainer {

/// A model file given to --load, read once and checked by the library: its text, from which
/// each run makes a network seeded as the run is, and what the file records.
struct LoadedModel {
  std::string path;  ///< empty: no --load
  std::string text;
  int inputs = 0;
  int outputs = 0;
  std::vector<HiddenLayer> layers;
  int loss = OSCNET_LOSS_SQUARED_ERROR;
  std::vector<std::string> input_names;   ///< empty: not recorded
  std::vector<std::string> target_names;  ///< empty: not recorded
  std::vector<std::string> class_names;   ///< empty: no classification, or not recorded

  bool empty() const { return path.empty(); }
};

/// Reads the model file at `path`, refusing with InputError one larger than `max_size` bytes
/// (the message names --max-file-size), one that is not a regular file, and one the library
/// does not take as a model (with its reason); OutOfMemory when the library has not the memory
/// for its network.
LoadedModel read_model(const std::string& path, std::uint64_t max_size);

/// The loaded network, its oscillators seeded with `seed` as oscnet_create seeds them.
Network network_of(const LoadedModel& model, std::uint32_t seed);

}  // namespace trainer

#endif
