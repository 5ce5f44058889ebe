#include "trainer/input/model_file.h"

#include "trainer/input/input_files.h"
#include "trainer/input/input_limits.h"

namespace trainer {

LoadedModel read_model(const std::string& path, std::uint64_t max_size) {
  LoadedModel model;
  // Read here, within the program's own bounds, and once: every run makes its network of it.
  model.text = read_text_file(path, InputSource{max_size, false, kMaxFileSizeOption});
  model.path = path;
  const Network network = network_of(model, 0);
  model.inputs = network.inputs();
  model.outputs = network.outputs();
  model.layers = network.layers();
  model.loss = network.loss();
  model.input_names = network.names(OSCNET_NAMES_INPUTS);
  model.target_names = network.names(OSCNET_NAMES_TARGETS);
  model.class_names = network.names(OSCNET_NAMES_CLASSES);
  return model;
}

Network network_of(const LoadedModel& model, std::uint32_t seed) {
  return Network::from_model_text(model.text, seed, model.path);
}

}  // namespace trainer
