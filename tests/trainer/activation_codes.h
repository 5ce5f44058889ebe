// The activation code of a name, as the trainer reads it from the library, for test tables.
#pragma once

#include <stdexcept>
#include <string>

#include "trainer/command_line/activation.h"

namespace trainer {

inline int act(const std::string& name) {
  const auto code = activation_from_name(name);
  if (!code) throw std::invalid_argument("no activation named " + name);
  return *code;
}

}  // namespace trainer
