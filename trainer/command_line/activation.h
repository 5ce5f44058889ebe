#ifndef OSCNET_TRAINER_COMMAND_LINE_ACTIVATION_H
#define OSCNET_TRAINER_COMMAND_LINE_ACTIVATION_H

#include <optional>
#include <string>
#include <string_view>

namespace trainer {

/// The code of a layer without an activation: one that no activation of the library has.
constexpr int kNoActivation = -1;

/// The library's name of an activation code, or "none" for a layer without one.
std::string activation_name(int code);
/// The code of a name the library gives an activation, or kNoActivation for "none".
std::optional<int> activation_from_name(std::string_view name);
/// "relu, sigmoid, tanh, lee or none", for messages.
std::string activation_names();

/// One hidden layer: its width and the activation code that follows it.
struct HiddenLayer {
  int units = 0;
  int activation = kNoActivation;
  bool operator==(const HiddenLayer& other) const {
    return units == other.units && activation == other.activation;
  }
};

}  // namespace trainer

#endif
